#pragma once
// The saved forward definitions of a profile, one row each in "port_forwards", in creation order. Only
// the definition is kept: status, error and byte counts live with the running forward. Every failure is
// a SqlError (AppError kind Database), and nothing is changed by a failed call.
#include <string>
#include <vector>

#include "profile/db/database.hpp"
#include "remote/port_forward/port_forward.hpp"

namespace k5::forward_records {

std::vector<PortForward> load_all(db::Pool& pool);
void insert(db::Pool& pool, const PortForward& f);
void update(db::Pool& pool, const std::string& forward_id, const PortForwardInput& input);
void remove(db::Pool& pool, const std::string& forward_id);

}  // namespace k5::forward_records
