// The names the ragdoll builders look for in a creature's model and give its parts. A capsule
// body spans the nodes "<family>_b<body>_a" and "<family>_b<body>_b", a sphere sits at
// "<family>_b<body>"; part k is named "<family>_p<k>" and its severed piece's label node
// "<family>_p<k>_label". The family is the lowest type id of the creature class ("t25" for 25
// and 26). Model writers use the same names.
#pragma once

#include <string>

namespace ragdoll {

enum class NodeEnd { Sphere, A, B };

inline std::u16string family_prefix(int class_type) {
    std::u16string s = u"t";
    s += char16_t(u'0' + class_type / 10);
    s += char16_t(u'0' + class_type % 10);
    return s;
}
inline std::u16string number(int n) {
    std::u16string s;
    if (n >= 10) s += char16_t(u'0' + n / 10);
    s += char16_t(u'0' + n % 10);
    return s;
}
inline std::u16string node_name(int class_type, int body, NodeEnd end) {
    std::u16string s = family_prefix(class_type) + u"_b" + number(body);
    if (end == NodeEnd::A) s += u"_a";
    if (end == NodeEnd::B) s += u"_b";
    return s;
}
inline std::u16string part_name(int class_type, int part) {
    return family_prefix(class_type) + u"_p" + number(part);
}
inline std::u16string label_node_name(int class_type, int part) {
    return part_name(class_type, part) + u"_label";
}

}  // namespace ragdoll
