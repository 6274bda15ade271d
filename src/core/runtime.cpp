#include "core/runtime.hpp"

#include <asio/post.hpp>

namespace k5 {

Runtime::Runtime(std::size_t workers) : pool_(workers) {}
Runtime::~Runtime() { pool_.join(); }

void Runtime::spawn(std::function<void()> task) { asio::post(pool_, std::move(task)); }
void Runtime::join() { pool_.join(); }

Runtime& Runtime::shared() {
    static Runtime* runtime = new Runtime();  // lives as long as the process; never torn down on exit
    return *runtime;
}

}  // namespace k5
