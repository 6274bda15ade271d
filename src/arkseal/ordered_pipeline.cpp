/*
 * Worker count is the number of hardware threads, clamped to between 1 and 8.
 */
#include "arkseal/ordered_pipeline.hpp"

#include <algorithm>

namespace k5::arkseal {

std::size_t pipeline_workers() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8); }

}  // namespace k5::arkseal
