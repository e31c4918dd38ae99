// The program: a file dropped onto it, or a command and its files.
#include "app/run.h"

int main(int argc, char** argv) {
  return runQuorvel(argc, argv);
}
