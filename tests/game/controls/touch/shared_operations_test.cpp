// Small shared operations beside the touch code: the rigid-body wrapper's accessors over a real
// physics body, forwarding queries, the type test, bound-call records and their manager, the
// static initialiser and the constant operations.
#include <btBulletDynamicsCommon.h>

#include "game/world/physics/body_adapter.h"
#include "touch_test_util.h"

using namespace touchtest;

// The wrapper is a zeroed byte buffer in which only the body pointer at offset 88 and the signed
// byte at 372 are filled, so the accessors have just these two values to work from.
TEST(SharedOperations, RigidBodyWrapperAccessors) {
    ensure_environment();
    btSphereShape shape(1.0f);
    btRigidBody body(btRigidBody::btRigidBodyConstructionInfo(2.0f, nullptr, &shape, btVector3(0, 0, 0)));
    body.getWorldTransform().setOrigin(btVector3(1, 2, 3));
    alignas(8) u8 wrapper[400] = {};
    const u32 w = gaddr(wrapper);
    ref<u32>(w + 88) = gaddr(&body);
    // Negative on purpose: the accessor has to sign-extend the byte, since a zero-extended one
    // would read 254.
    ref<s8>(w + 372) = -2;
    EXPECT_EQ(lo32(f_00082c68(w, 0, 0, 0, sp())), gaddr(&body));
    const u32 origin = lo32(f_00082c70(w, 0, 0, 0, sp()));
    EXPECT_EQ(std::vector<float>({ref<float>(origin), ref<float>(origin + 4), ref<float>(origin + 8)}),
              std::vector<float>({1, 2, 3}));
    const float v[4] = {4, 5, 6, 0};
    f_00082c7c(w, gaddr(v), 0, 0, sp());
    EXPECT_EQ(body.getLinearVelocity(), btVector3(4, 5, 6));
    f_00082c90(w, 0, 0, 0, sp());
    EXPECT_EQ(body.getLinearVelocity(), btVector3(0, 0, 0));
    // An impulse adds to the present velocity, so this step relies on the clearing just before it;
    // from (4, 5, 6) the result would be (5, 5, 4).
    const float impulse[4] = {2, 0, -4, 0};
    f_00082cb0(w, gaddr(impulse), 0, 0, sp());
    EXPECT_EQ(body.getLinearVelocity(), btVector3(1, 0, -2));  // impulse / mass, no spin at the centre
    EXPECT_EQ(body.getAngularVelocity(), btVector3(0, 0, 0));
    EXPECT_EQ(s32(lo32(f_00082d60(w, 0, 0, 0, sp()))), -2);
}

TEST(SharedOperations, ForwardingQueriesTypeTestRecordsAndConstants) {
    ensure_environment();
    FakeObject o{"object"};
    // The bits above the low byte are set so that passing on the whole word, 511, would fail.
    o.answers[6] = 0x1FF;  // low byte -1
    o.answers[23] = 1;
    EXPECT_EQ(s32(lo32(f_00082b7c(o.addr(), 3, 4, 0, sp()))), -1);
    EXPECT_EQ(lo32(f_00082d80(o.addr(), 3, 4, 0, sp())), 1u);
    const auto c = ktest::calls_of(o.addr(), 6);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(std::vector<u32>({c[0].a, c[0].b}), std::vector<u32>({3, 4}));
    // An object whose slot 49 answers a vector.
    static const u32 vec[4] = {1, 2, 3, 4};
    static u32 vtable[50];
    vtable[49] = ktest::stub_of("vector_slot", [](u32, u32, u32, u32, u32) -> uint64_t { return gaddr(vec); });
    // The object is a single word, its table pointer. The call takes the destination first and the
    // object second, copies the four words and returns the destination.
    u32 with_vector[1] = {gaddr(vtable)};
    u32 out[4] = {};
    EXPECT_EQ(lo32(f_00082bf0(gaddr(out), gaddr(with_vector), 7, 0, sp())), gaddr(out));
    EXPECT_EQ(std::vector<u32>(out, out + 4), std::vector<u32>(vec, vec + 4));

    // Type test: 882000 always; the class's own ids; nothing else.
    EXPECT_EQ(lo32(f_00082da4(0, 882000, 0, 0, sp())), 1u);
    // The scan covers 2000 ids and includes 882000, so exactly two other ids are accepted.
    u32 yes = 0;
    for (u32 id = 881000; id < 883000; id++) yes += lo32(f_00082da4(0, id, 0, 0, sp()));
    EXPECT_EQ(yes, 3u);

    u32 table[200] = {};
    // The lookup starts at word 126: index 5 reads word 131, byte offset 524.
    table[126 + 5] = 99;
    EXPECT_EQ(lo32(f_00082de4(gaddr(table), 5, 0, 0, sp())), 99u);

    // The manager's third argument picks the operation: 2 leaves the destination untouched, 1
    // copies all three words, and 0 with a null destination must return without writing.
    u32 rec[3] = {};
    f_00082e00(gaddr(rec), 1, 2, 3, sp());
    u32 copy[3] = {};
    f_00082e34(gaddr(rec), gaddr(copy), 2, 0, sp());  // destroy: nothing
    EXPECT_EQ(copy[0], 0u);
    f_00082e34(gaddr(rec), 0, 0, 0, sp());  // no destination
    f_00082e34(gaddr(rec), gaddr(copy), 1, 0, sp());
    EXPECT_EQ(std::vector<u32>(copy, copy + 3), std::vector<u32>({1, 2, 3}));
    f_00082df0(gaddr(rec), 7, 8, 0, sp());
    EXPECT_EQ(std::vector<u32>(rec, rec + 3), std::vector<u32>({7, 8, 3}));

    // The 64-bit result carries two values: a constant in the high half and the address of a
    // six-word table in the low half.
    const u64 init = f_00083010(0, 0, 0, 0, sp());
    EXPECT_EQ(hi32(init), 0x7FFFFFFFu);
    const u32 lim = lo32(init);
    EXPECT_EQ(std::vector<u32>(ptr<u32>(lim), ptr<u32>(lim) + 6),
              std::vector<u32>({0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0}));

    // The arguments 5 and 6 differ so that the result shows which of them came through unchanged.
    EXPECT_EQ(f_00082b6c(5, 6, 0, 0, sp()), ret(0, 6));
    EXPECT_EQ(f_00082cf4(5, 6, 0, 0, sp()), ret(1, 6));
    EXPECT_EQ(asf(lo32(f_00082ce8(5, 6, 0, 0, sp()))), 1.0f);
    EXPECT_EQ(lo32(f_00082d9c(5, 6, 0, 0, sp())), 23u);
    EXPECT_EQ(lo32(f_00082c28(100, 6, 0, 0, sp())), 92u);
    EXPECT_EQ(lo32(f_00082c4c(100, 6, 0, 0, sp())), 88u);
    EXPECT_EQ(f_00082e8c(5, 6, 0, 0, sp()), ret(5, 6));
}
