# quorvel_layer(NAME SEES FOLDER... [LINKS LAYER...] SOURCES FILE...)
#
# The library quorvel_NAME of the folder NAME/. Its files include as
# "folder/file.h", from an include folder of the build that links the
# folders it SEES and no other, so that including a layer above fails to
# compile; it links the LINKS layers (the ones right below it, which bring
# theirs), so that calling one above fails to link.
function(quorvel_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SEES;LINKS;SOURCES")
  add_library(quorvel_${name} STATIC ${layer_SOURCES})
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  foreach(folder ${layer_SEES})
    if(NOT IS_SYMLINK ${root}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(quorvel_${name} PRIVATE ${root})
  foreach(below ${layer_LINKS})
    target_link_libraries(quorvel_${name} PUBLIC quorvel_${below})
  endforeach()
  target_compile_options(quorvel_${name} PUBLIC -Wall -Wextra)
endfunction()
