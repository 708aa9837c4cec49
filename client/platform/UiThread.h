// What another thread hands to the UI thread to run there (the queue behind plat::RunOnUiThread).
#pragma once

#include <functional>

namespace plat {

// Hands fn to the UI thread to run there later, after what was handed over before it; the caller goes on at
// once. fn goes over under a std::mutex, a hand-over the thread sanitizer sees (Qt's queued call shares its
// function object under a lock the sanitizer cannot see). The application must exist.
void PostToUiThread(std::function<void()> fn);

} // namespace plat
