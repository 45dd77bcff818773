// What an operation runs against: who acts, which project, which index.
#pragma once

#include "index/indexer.h"
#include "ops/actor.h"
#include "project/project.h"

namespace vostrel::ops::context {

// Filled by the front end that opens a project; operations borrow it read
// only. Copying makes a full copy of the actor and the project snapshot and a
// new handle on the same shared index connection (and so the same mutex); a
// copy keeps working after the original is gone. The project record is the
// snapshot taken at opening: operations that change `project.json` load it
// afresh from `project`'s root.
struct OperationContext {
  actor::Actor actor;
  project::Project project;
  index::indexer::Indexer indexer;
};

}  // namespace vostrel::ops::context
