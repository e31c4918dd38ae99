/*
 * Hands the command line to runQuorvel and returns its result.
 */
#include "converter/driver.h"

int main(int argc, char** argv) {
  return runQuorvel(argc, argv);
}
