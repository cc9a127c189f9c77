// The clip player of the classes' tests, and a check that it plays the clips of its definition.
#include "clip_player.h"

#include <gtest/gtest.h>

#include "../../camera/animation/animation_test_util.h"
#include "game/camera/animation_layout.h"

namespace crtest {
using camtest::sp;

// Writes a model file and a definition file listing the wanted clips, loads both and binds a
// player to them; HolderOf then presents that player through a model holder. The members are
// destroyed in reverse order, so the player goes before the definition and the files it was made
// from.
struct ClipPlayer::Impl {
    animtest::Files files;
    u32 model = 0;
    std::unique_ptr<animtest::Definition> definition;
    animtest::Player player;
};

ClipPlayer::ClipPlayer(const std::vector<std::string>& clips) : impl_(std::make_unique<Impl>()) {
    impl_->files.write("creature.m3g", animmodel::write({}));
    impl_->model = animtest::load_model(impl_->files.path("creature.m3g"));
    animdef::Definition d;
    for (const std::string& name : clips) {
        animdef::Clip c;
        c.name = name;
        c.start = 0;
        c.end = 50;
        d.clips.push_back(c);
    }
    impl_->files.write("creature_anim.dat", animdef::write(d));
    // Comes before the load, so that a definition cached for an earlier player cannot stand in for
    // the one just written.
    f_0004cfa8(0, 0, 0, 0, sp());  // the shared definition cache, fresh
    impl_->definition = std::make_unique<animtest::Definition>(impl_->files.path("creature_anim.dat"));
    impl_->player.bind(impl_->model, impl_->definition->addr());
}

ClipPlayer::~ClipPlayer() {
    // Runs while the player still exists; impl_ is destroyed after this body.
    impl_->player.p.endListener = impl_->player.p.eventListener = impl_->player.p.rangeListener = 0;
    if (impl_->model) scene::release(impl_->model, sp());
}

u32 ClipPlayer::addr() const { return impl_->player.addr(); }
void ClipPlayer::play(const std::u16string& clip) { impl_->player.play(clip); }
std::u16string ClipPlayer::current() const { return impl_->player.current(); }

// Only the player's address is stored, so the ClipPlayer must outlive the holder; the other fields
// stay zero.
HolderOf::HolderOf(const ClipPlayer& player) : bytes_(sizeof(ModelHolder), 0) {
    ref<ModelHolder>(addr()).player.ptr.obj = player.addr();
}

}  // namespace crtest

namespace {

TEST(ClipPlayer, PlaysTheClipsOfItsDefinition) {
    crtest::ClipPlayer p({"idle", "walk"});
    p.play(u"walk");
    EXPECT_EQ(p.current(), u"walk");
    p.play(u"idle");
    EXPECT_EQ(p.current(), u"idle");
}

}  // namespace
