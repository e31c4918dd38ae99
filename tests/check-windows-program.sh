#!/bin/sh
# Checks that quorvel.exe is what a stock Windows runs as it is: a 64-bit
# console program that imports nothing but system DLLs, with the manifest
# that makes file names in any language reach it, and the version
# information and the icon that Explorer shows.
#   check-windows-program.sh OBJDUMP PROGRAM
set -eu
objdump=$1 program=$2
headers=$("$objdump" -p "$program")
echo "$headers" | grep -q 'Magic.*PE32+' || { echo "not a 64-bit program"; exit 1; }
echo "$headers" | grep -q 'Subsystem.*Windows CUI' || { echo "not a console program"; exit 1; }
imports=$(echo "$headers" | sed -n 's/.*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u)
for dll in $imports; do
  case "$dll" in
    KERNEL32.DLL|USER32.DLL|MSVCRT.DLL) ;;
    *) echo "imports $dll, which a stock Windows does not have"; exit 1 ;;
  esac
done
grep -q 'activeCodePage' "$program" || { echo "the manifest is missing"; exit 1; }
# The version resource's strings are UTF-16.
if command -v strings >/dev/null 2>&1; then
  texts=$(strings -el "$program")
  for field in ProductName ProductVersion FileDescription; do
    echo "$texts" | grep -q "^$field\$" || { echo "no $field in the version information"; exit 1; }
  done
  echo "$texts" | grep -q "^Quorvel\$" || { echo "the product is not named Quorvel"; exit 1; }
fi
# icoutils reads the resources back as Windows lists them.
if command -v wrestool >/dev/null 2>&1; then
  resources=$(wrestool -l "$program")
  echo "$resources" | grep -q "type=group_icon" || { echo "no icon"; exit 1; }
  echo "$resources" | grep -q "type=version" || { echo "no version information"; exit 1; }
fi
echo "quorvel.exe imports only:" $imports
