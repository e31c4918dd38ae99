// What the Linux files of the platform share among themselves, behind
// platform.h: descriptors, the system's reasons, the signals that end a run
// and the temporary names of files being written.
#ifndef QUORVEL_PLATFORM_LINUX_CALLS_H_
#define QUORVEL_PLATFORM_LINUX_CALLS_H_

#include <signal.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"

/// The descriptor that a handle of platform.h holds.
inline int descriptorOf(intptr_t handle) {
  return static_cast<int>(handle);
}

/// The reason of platform.h that errno value error stands for.
SystemReason reasonOfError(int error);

/// The signals that end a run and can be caught.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Holds back the signals that end a run while a temporary name is made or
// a file moves from it to its own, so that the handler always knows the
// name; one that arrives meanwhile takes effect once the step is done.
struct SignalsHeld {
  sigset_t previous;
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kEndingSignals)
      sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

/// How many temporary names a run tries before it takes the folder for one
/// that takes no new file: far more than runs at once ever hold.
const int kTemporaryNameAttempts = 4096;

/// This run's temporary name of that attempt.
std::string freshTemporaryName(int attempt);

/// Makes a signal that ends the run remove the named temporary file name
/// in folder first: one at a time, until forgetPendingTemporary.
void removeTemporaryOnInterrupt(int folder, const std::string& name);

/// The named temporary file has its own name now, or is gone.
void forgetPendingTemporary();

/// True when name in folder is the very file open as fd, not one that took
/// its name meanwhile.
bool namesOpenFile(int folder, const std::string& name, int fd);

#endif  // QUORVEL_PLATFORM_LINUX_CALLS_H_
