// What pose following shares with its tests.
#pragma once

#include <LinearMath/btMatrix3x3.h>

namespace ragdoll {

// The scalar part of the rotation of `m`, as the physics library's rotation of a basis gives it
// (the same operations in the same order, the vector part left out).
inline btScalar rotation_w(const btMatrix3x3& m) {
    const btScalar trace = m[0].x() + m[1].y() + m[2].z();
    if (trace > btScalar(0.0)) return btSqrt(trace + btScalar(1.0)) * btScalar(0.5);
    const int i = m[0].x() < m[1].y() ? (m[1].y() < m[2].z() ? 2 : 1) : (m[0].x() < m[2].z() ? 2 : 0);
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    const btScalar s = btScalar(0.5) / btSqrt(m[i][i] - m[j][j] - m[k][k] + btScalar(1.0));
    return (m[k][j] - m[j][k]) * s;
}

}  // namespace ragdoll
