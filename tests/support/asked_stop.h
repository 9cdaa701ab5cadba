// A stop asked of the engine from within a test: for the lifetime of the
// object the run's work counts as counted and settings::terminate_requested
// answers as `asked` does (a function without captures, as the engine keeps
// a plain pointer), so that the engine's next look at the stop sees what the
// test wants; both are put back as they were afterwards.
#pragma once

#include "settings/settings.h"

class AskedStop {
  public:
    explicit AskedStop(bool (*asked)()) {
        settings::work_counted = true;
        settings::terminate_requested = asked;
    }
    ~AskedStop() {
        settings::terminate_requested = kept_;
        settings::work_counted = counted_;
    }
    AskedStop(const AskedStop&) = delete;
    AskedStop& operator=(const AskedStop&) = delete;

  private:
    bool (*kept_)() = settings::terminate_requested;
    bool counted_ = settings::work_counted;
};
