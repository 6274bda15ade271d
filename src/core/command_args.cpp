/*
 * Finds one key in a command's JSON arguments, refusing a raw byte payload outright.
 */
#include "core/command_args.hpp"

namespace k5 {

const Json* CommandArgs::lookup(const char* key) const {
    if (!body_) {
        throw PlainError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: command " + command_ +
                         " expected a value for key " + key + " but the IPC call used a bytes payload");
    }
    // A body that is not an object lacks every key.
    if (!body_->is_object()) return nullptr;
    auto it = body_->find(key);
    return it == body_->end() ? nullptr : &*it;
}

}  // namespace k5
