#pragma once
#include <functional>

namespace k5::shell {

// Queues `fn` to run on the GTK main thread (the default main context), never inline, in call order.
void run_on_main(std::function<void()> fn);

}  // namespace k5::shell
