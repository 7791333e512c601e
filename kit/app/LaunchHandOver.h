// A later start's side of single launch (docs/roster.md): the launch handed to the
// running instance, or the right to be the instance claimed. The application object's
// construction does this; a program that loads most of itself only once it is the
// instance does it first, before that load.
#pragma once

#include <string>
#include <vector>

#include "kit/app/LaunchClaim.h"

class BMessage;

namespace kit {

/// Hands launch (null for a plain start, which brings the instance's window forward) to
/// the running instance. Ends the process when the instance took it (status 0), or when
/// an instance runs that did not take it (status 1, said on standard error). True when
/// *claim holds both locks (no instance runs), false when single launch is unavailable.
/// The launch is flattened only for an instance that answers.
bool HandOverOrExit(const LaunchPaths& paths, const BMessage* launch, LaunchClaim* claim);

/// What the application object's construction does for a later start, from the
/// program's files (arguments: argv[0] first, as the application reads them), before any
/// application object exists. Returns only when this process is to be the instance (or
/// runs without single launch): the claim it made then waits for the application object
/// in the environment, as the roster's does for an instance it starts. The files become
/// refs only for a running instance that answers; the instance's own are the application
/// object's, so a first start resolves its paths once. A process the roster started is
/// left as it is, for the application object.
void HandOverBeforeApplication(const char* signature, const std::vector<std::string>& arguments);

}  // namespace kit
