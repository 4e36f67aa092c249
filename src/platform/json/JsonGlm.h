#pragma once
// JSON forms of glm's vectors and quaternions, as level files store positions, rotations and colours:
//   vec2 {"x":..,"y":..}   vec3 {"x":..,"y":..,"z":..}   vec4 and quat {"x":..,"y":..,"z":..,"w":..}
// A quaternion is written x, y, z, w whatever glm's own memory order (glm::quat(w, x, y, z) in its
// constructor). The content reader reads them back (a missing component keeps its value, a wrong type names
// it); this header gives the writing side. Include it next to JsonRecord.h wherever a record holds glm types.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/json/JsonRecord.h"

namespace nlohmann {

template <glm::length_t L, typename T, glm::qualifier Q>
struct adl_serializer<glm::vec<L, T, Q>> {
    static_assert(L >= 2 && L <= 4, "only 2-, 3- and 4-vectors have a JSON form");

    template <typename Json>
    static void to_json(Json& json, const glm::vec<L, T, Q>& v) {
        json = Json::object();
        ::platform::json_detail::WriteMember(json, "x", v.x);
        ::platform::json_detail::WriteMember(json, "y", v.y);
        if constexpr (L >= 3) ::platform::json_detail::WriteMember(json, "z", v.z);
        if constexpr (L >= 4) ::platform::json_detail::WriteMember(json, "w", v.w);
    }
};

template <typename T, glm::qualifier Q>
struct adl_serializer<glm::qua<T, Q>> {
    template <typename Json>
    static void to_json(Json& json, const glm::qua<T, Q>& q) {
        json = Json::object();
        ::platform::json_detail::WriteMember(json, "x", q.x);
        ::platform::json_detail::WriteMember(json, "y", q.y);
        ::platform::json_detail::WriteMember(json, "z", q.z);
        ::platform::json_detail::WriteMember(json, "w", q.w);
    }
};

}  // namespace nlohmann
