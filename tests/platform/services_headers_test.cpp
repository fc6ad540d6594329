// The service interfaces are included all over the game; they must not pull the whole
// JSON library into every file that includes them. Checked when this file compiles: it
// includes nothing else that could bring the library in.
#include "platform/services/analytics.h"
#include "platform/services/database.h"
#include "platform/services/services.h"

#include <type_traits>

namespace {
template <class T, class = void>
struct IsComplete : std::false_type {};
template <class T>
struct IsComplete<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};

static_assert(!IsComplete<nlohmann::json>::value,
              "a service header includes <nlohmann/json.hpp>; <nlohmann/json_fwd.hpp> is enough for declarations");
}  // namespace
