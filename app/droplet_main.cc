// A droplet: the program for one command, so that dropping files onto it
// in Explorer runs that command with no typing. CMake builds one for each
// command and names the command in QUORVEL_DROPLET_COMMAND.
#include "app/run.h"

int main(int argc, char** argv) {
  return runDroplet(Command::QUORVEL_DROPLET_COMMAND, argc, argv);
}
