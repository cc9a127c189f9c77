// Log channels (line buffering, sinks, predefined channels, lists, refresh, destruction), the
// scratch text line, and the Android log shims.
#include "game/ui_toolkit/bindings_layout.h"
#include "log_test_util.h"
#include "sanitizer.h"

using namespace logtest;

namespace {

struct Write {
    u32 sink, channel;
    std::string text;
};
std::vector<Write> g_writes;

uint64_t record_write(u32 r0, u32 r1, u32 r2, u32 r3, u32) {
    g_writes.push_back({r0, r1, std::string(ptr<char>(r2), r3)});
    return 0;
}

class LogChannels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
    void SetUp() override {
        g_writes.clear();
        // Slot 2 is the sink's write entry, called with the sink, the emitting channel, the text's
        // address and its length.
        sink = std::make_unique<StubObject>("recording_sink",
                                            std::initializer_list<std::pair<u32, fn_t>>{{2, &record_write}});
    }
    void TearDown() override {
        // This runs while the sink still exists. A test that destroys a channel itself must also
        // call forget() for it, or this loop would destroy it a second time.
        for (u32 c : channels) f_00323c9c(c, 0, 0, 0, SP());
    }

    // A channel on global new, constructed by the game's constructor.
    u32 make(const std::u16string& name, u32 sink_addr, bool enabled, bool notify = false) {
        GuestWString n(name);
        u32 mem = lo32(f_0027e8e8(sizeof(LogChannel), 0, 0, 0, SP()));
        StackArgs out(SP(), {notify ? 1u : 0u});
        f_00324424(mem, n.addr(), sink_addr, enabled ? 1 : 0, out.sp);
        channels.push_back(mem);
        return mem;
    }
    void put(u32 channel, const std::string& text) {
        // Going through u8 prevents sign extension where char is signed; a byte of 0xFF would
        // otherwise arrive as -1, which the channel takes for end of file.
        for (char c : text) f_00324570(channel, u8(c), 0, 0, SP());
    }
    void forget(u32 channel) { channels.erase(std::find(channels.begin(), channels.end(), channel)); }

    std::unique_ptr<StubObject> sink;
    std::vector<u32> channels;
};

TEST_F(LogChannels, LongLinesReachTheSinkInPiecesOf126) {
    u32 c = make(u"Render", sink->addr(), true);
    // 300 characters leave as 126 + 126 + 48, and the line feed goes out with the last piece.
    put(c, std::string(300, 'x') + "\n");
    ASSERT_EQ(g_writes.size(), 3u);
    EXPECT_EQ(g_writes[0].text, std::string(126, 'x'));
    EXPECT_EQ(g_writes[1].text, std::string(126, 'x'));
    EXPECT_EQ(g_writes[2].text, std::string(48, 'x') + "\n");
    for (const Write& w : g_writes) {
        EXPECT_EQ(w.sink, sink->addr());
        EXPECT_EQ(w.channel, c);
    }
    LogChannel& ch = ref<LogChannel>(c);
    EXPECT_EQ(ch.line_end, ch.line_begin);
    EXPECT_EQ(ch.line_begin, gaddr(ch.line_storage));
}

TEST_F(LogChannels, LineFeedAndEndOfFile) {
    u32 c = make(u"Audio", sink->addr(), true);
    EXPECT_EQ(lo32(f_00324570(c, 10, 0, 0, SP())), 10u);
    ASSERT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(g_writes[0].text, "\n");
    EXPECT_EQ(lo32(f_00324570(c, u32(-1), 0, 0, SP())), u32(-1));
    EXPECT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(ref<LogChannel>(c).line_end, ref<LogChannel>(c).line_begin);
    // Only the low byte of other values is buffered; the value itself is answered.
    EXPECT_EQ(lo32(f_00324570(c, 0x141, 0, 0, SP())), 0x141u);
    put(c, "\n");
    EXPECT_EQ(g_writes.back().text, "A\n");
}

TEST_F(LogChannels, ChannelsChainThroughEnabledSinks) {
    u32 top = make(u"Top", sink->addr(), true);
    u32 off = make(u"Off", top, false);
    u32 sub = make(u"Sub", off, false);  // a disabled channel still hands its lines on
    // The path is sub, off, top, sink. The enabled flag counts where a line arrives, not where it
    // is emitted: `off` drops this line, while the disabled state of `sub` itself does not matter.
    put(sub, "dropped\n");
    EXPECT_TRUE(g_writes.empty());
    ref<LogChannel>(off).enabled = 1;
    put(sub, "kept\n");
    ASSERT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(g_writes[0].channel, sub);  // the emitting channel travels unchanged
    EXPECT_EQ(g_writes[0].text, "kept\n");
    ref<LogChannel>(top).enabled = 0;
    EXPECT_EQ(lo32(f_0032389c(top, sub, gaddr("x"), 1, SP())), 0u);
    EXPECT_EQ(g_writes.size(), 1u);
}

TEST_F(LogChannels, DefaultSinkAndChannelList) {
    // A sink address of 0 makes the constructor put in the default sink, one shared object whose
    // address stays the same from call to call.
    u32 a = make(u"A", 0, true);
    u32 b = make(u"B", 0, true);
    EXPECT_EQ(ref<LogChannel>(a).sink, lo32(f_003237a8(0, 0, 0, 0, SP())));
    EXPECT_EQ(lo32(f_003237a8(0, 0, 0, 0, SP())), lo32(f_003237a8(0, 0, 0, 0, SP())));
    put(a, "discarded by the default sink\n");

    // New channels go to the tail of the channel list; destruction unlinks.
    u32 list = lo32(f_003239ec(0, 0, 0, 0, SP()));
    const ChannelList& head = ref<ChannelList>(list);
    // The list is circular and links the list_next fields embedded in the channels, not the
    // channels' start addresses. The head's prev is therefore the tail, here the newest channel,
    // whose next leads back to the head.
    EXPECT_EQ(head.prev, b + offsetof(LogChannel, list_next));
    EXPECT_EQ(ref<LogChannel>(b).list_prev, a + offsetof(LogChannel, list_next));
    EXPECT_EQ(ref<LogChannel>(b).list_next, list);
    EXPECT_EQ(head.initialised, 1);
    EXPECT_EQ(head.binding, 0);
    f_00323c9c(b, 0, 0, 0, SP());
    forget(b);
    EXPECT_EQ(head.prev, a + offsetof(LogChannel, list_next));
    EXPECT_EQ(ref<LogChannel>(a).list_next, list);
}

TEST_F(LogChannels, ConstructionCopiesTheNameAndJoinsTheStaticObjectList) {
    GuestWString name(u"Physics");
    u32 c = make(name.text(), sink->addr(), false, true);
    LogChannel& ch = ref<LogChannel>(c);
    EXPECT_EQ(wstring_text(c + offsetof(LogChannel, name)), u"Physics");
    EXPECT_EQ(ch.enabled, 0);
    EXPECT_EQ(ch.notify, 1);
    EXPECT_EQ(ch.line_cap_end, ch.line_begin + 128);
    // The StaticObject base is linked in at the front of the static-object list.
    EXPECT_EQ(ref<u32>(ch.static_next + 4), c + offsetof(LogChannel, static_next));

    WString binding{};
    // Builds "Log." plus the name in a string that the caller owns and has to release, as the last
    // call here does.
    f_00323cb8(gaddr(&binding), c + offsetof(LogChannel, name), 0, 0, SP());
    EXPECT_EQ(wstring_text(gaddr(&binding)), u"Log.Physics");
    f_00048dc4(gaddr(&binding), 0, 0, 0, SP());
}

TEST_F(LogChannels, DestroyingDiscardsBufferedText) {
    u32 c = make(u"Pending", sink->addr(), true);
    put(c, "no line end");
    f_00323c9c(c, 0, 0, 0, SP());
    forget(c);
    EXPECT_TRUE(g_writes.empty());
}

TEST_F(LogChannels, RefreshForgetsNameStorageAndBufferedText) {
    u32 c = make(u"Refreshed", sink->addr(), true);
    put(c, "half");
    // The refresh overwrites the name's pointers without freeing the storage, so the address must
    // be saved beforehand for the release at the end.
    u32 storage = ref<LogChannel>(c).name.begin;
    // The refresh entry sits in slot 2 of the StaticObject base's table, so the call passes the
    // address of that base inside the channel, not the channel's own.
    vcall(c + offsetof(LogChannel, static_vtable), 2, 0, 0, 0, SP());
    LogChannel& ch = ref<LogChannel>(c);
    EXPECT_EQ(ch.name.begin, wstring_empty_addr());
    EXPECT_EQ(ch.name.cap_end, wstring_empty_addr() + 2);
    EXPECT_EQ(ch.line_end, ch.line_begin);
    EXPECT_TRUE(g_writes.empty());
    f_00348290(gaddr(&ch.name.alloc), storage, 0, 0, SP());  // the storage the channel let go of
}

// The fifth predefined channel notifies after each forwarded write; the other four do not.
TEST_F(LogChannels, PredefinedChannels) {
    // Static because the stub must be a lambda without captures; it is cleared since static
    // contents survive a repeated run.
    static std::vector<u32> notified;
    notified.clear();
    f_00323ef0(0, 0, 0, 0, SP());
    // A copy of the channel table gets slot 5 replaced, so the recorder sees the notifications
    // while the shared table stays unchanged for other channels.
    std::vector<u32> table(vt_LogChannel, vt_LogChannel + 6);
    table[5] = make_stub("after_write", [](u32 r0, u32, u32, u32, u32) -> uint64_t {
        notified.push_back(r0);
        return 0;
    });
    for (u32 i = 0; i < LOG_CHANNEL_COUNT; i++) {
        u32 c = g_log_channels[i];
        ASSERT_NE(c, 0u);
        LogChannel& ch = ref<LogChannel>(c);
        EXPECT_EQ(ch.enabled, 1);
        EXPECT_EQ(ch.notify, i == 4 ? 1 : 0);
        EXPECT_EQ(ch.sink, lo32(f_003237a8(0, 0, 0, 0, SP())));
        ch.vtable = gaddr(table.data());
        f_0032389c(c, c, gaddr("x"), 1, SP());
    }
    EXPECT_EQ(notified, std::vector<u32>{g_log_channels[4]});
    // The replacement table is a local, so the channels must get the real one back before they are
    // destroyed; f_00323a84 then also zeroes the global entries.
    for (u32 i = 0; i < LOG_CHANNEL_COUNT; i++)
        ref<LogChannel>(g_log_channels[i]).vtable = gaddr(vt_LogChannel);
    f_00323a84(0, 0, 0, 0, SP());
    for (u32 c : g_log_channels) EXPECT_EQ(c, 0u);
}

// With the binding switch on, a channel publishes its enabled flag as a boolean property named
// after it, and withdraws it when it is destroyed.
TEST_F(LogChannels, BindingSwitchPublishesTheEnabledFlag) {
    // The switch and the registry are process-wide, so they are changed in a child only. The exit
    // code names the step that failed: 4 entry count, 5 name, 6 setter, 7 withdrawal.
    cvtest::RunResult r = cvtest::run_in_child([this] {
        f_00307d48(0, 0, 0, 0, SP());
        // The switch must be on before the channel is made, because the property is published
        // during construction.
        ref<ChannelList>(lo32(f_003239ec(0, 0, 0, 0, SP()))).binding = 1;
        const u32 c = make(u"Bound", sink->addr(), true);
        const auto& reg = ref<UiBindingRegistry>(binding_registry());
        if (reg.end - reg.begin != sizeof(BindingEntry)) std::_Exit(4);
        const auto& entry = ref<BindingEntry>(reg.begin);
        const WString& name = entry.name;
        if (std::u16string(ptr<char16_t>(name.begin), wstring_length(name)) != u"Log.Bound") std::_Exit(5);
        // The property's setter switches the channel.
        const auto& p = ref<PropertyBinding>(entry.binding.ptr.obj);
        // The lowest bit of `manager` is not part of the address and is masked off; the second
        // word of the table found there is the function to call. It receives the stored functor
        // and the new value, 0, which must disable the channel.
        call_ind(ref<u32>((p.setter.manager & ~1u) + 4), gaddr(p.setter.storage), 0, 0, 0, SP());
        if (ref<LogChannel>(c).enabled != 0) std::_Exit(6);
        f_00323c9c(c, 0, 0, 0, SP());
        forget(c);
        std::_Exit(reg.end == reg.begin ? 0 : 7);
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

// ---- scratch text line ----

class ScratchLineWriters : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
    // The scratch line is global, so each test starts by emptying it.
    void SetUp() override { f_003246f0(0, 0, 0, 0, SP()); }
    std::string line() { return std::string(g_scratch_line.text); }
    u32 used() { return g_scratch_line.cursor - gaddr(g_scratch_line.text); }
};

TEST_F(ScratchLineWriters, WritersAppendUntilALineEnd) {
    s32 v = -7;
    EXPECT_EQ(lo32(f_00324720(0x55, gaddr(&v), 0, 0, SP())), 0x55u);
    f_0032478c(0, 1, 2, 0, SP());
    f_003247f8(0, gaddr(" text"), 0, 0, SP());
    // No separator is added between writers: "-7", "1 2" and " text" follow each other directly,
    // giving 2 + 3 + 5 = 10 bytes.
    EXPECT_EQ(line(), "-71 2 text");
    EXPECT_EQ(used(), 10u);
    // A carriage return ends the line just as a line feed does: the cursor goes back to the start
    // and the text reads as empty.
    f_003247f8(0, gaddr("\r"), 0, 0, SP());
    EXPECT_EQ(used(), 0u);
    EXPECT_EQ(line(), "");
    f_003247f8(0, gaddr("a\n"), 0, 0, SP());
    EXPECT_EQ(used(), 0u);
}

// The line never grows past its 32000 bytes: a text that does not fit ends the line.
TEST_F(ScratchLineWriters, LongLinesStayInsideTheBuffer) {
    std::string chunk(1000, 'z');
    // 31 chunks leave 1000 of the 32000 bytes free, so the 5000-byte text below cannot fit.
    for (int i = 0; i < 31; i++) f_003247f8(0, gaddr(chunk.c_str()), 0, 0, SP());
    EXPECT_EQ(used(), 31000u);
    std::string big(5000, 'q');
    const char after = '!';
    // The byte after the line, as guest memory (the next static's storage). The sanitizer build
    // guards that byte itself (a write there is a fatal report) and forbids the test touching it.
    const bool sentinel = !cvtest::kSanitizerBuild;
    char* const end = ptr<char>(gaddr(g_scratch_line.text) + SCRATCH_LINE_SIZE);
    char saved = 0;
    if (sentinel) {
        saved = *end;
        *end = after;
    }
    f_003247f8(0, gaddr(big.c_str()), 0, 0, SP());
    if (sentinel) {
        EXPECT_EQ(*end, after);
        *end = saved;
    }
    EXPECT_EQ(used(), 0u);
    f_003247f8(0, gaddr("ok"), 0, 0, SP());
    EXPECT_EQ(line(), "ok");
}

// ---- Android log shims ----

TEST(AndroidLogShims, PutTextDivertsOnlyStandardOutput) {
    ensure_environment();
    cvtest::RunResult r = cvtest::run_in_child([] {
        // `__sF` is bionic's array of standard streams, with 84 bytes per entry here: entry 1 at
        // offset 84 is standard output, entry 2 at offset 168 is standard error.
        u32 sf = data_object("__sF");
        f_00035e64(gaddr("to the log\n"), sf + 84, 0, 0, SP());
        f_00035e64(gaddr("to stderr\n"), sf + 168, 0, 0, SP());
        f_00035e18(gaddr("formatted %d\n"), 5, 0, 0, SP());
        f_00035ee4(gaddr("one value"), 0, 0, 0, SP());
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "to stderr\n");
    EXPECT_EQ(r.out, "");
}

TEST(AndroidLogShims, EmptyEntryAnswersZero) {
    ensure_environment();
    EXPECT_EQ(lo32(f_00035de8(1, 2, 0, 0, SP())), 0u);
}

}  // namespace
