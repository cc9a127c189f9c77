// Bit readers of the Layer III front ends: the Layer3Decoder's own MSB-first reader over frame
// or packet memory, and a bit source over the MP3 decoder's 2048-byte reservoir ring.
#pragma once

#include "game/audio/codecs/layer3_huffman.h"
#include "game/audio/codecs/layer3_tables.h"
#include "guest.h"

namespace layer3 {

// The reservoir of the MP3 stream decoder (at its +320).
struct Reservoir {
    u32 write_index;
    u32 read_index;  // running byte count; the byte is ring[read_index & 2047]
    u32 bits_left;   // bits of the last byte taken still unread, 0 to 8
    u32 cache;       // those bits, left-aligned
    u8 ring[2048];
    s32 available;  // bytes written minus bytes taken
};
static_assert(sizeof(Reservoir) == 2068);

// Reads the reservoir through its bit position (read_index * 8 - bits_left); the fields are
// brought up to date by every skip.
class ReservoirBits final : public BitSource {
public:
    explicit ReservoirBits(Reservoir& r) : r_(r) {}
    u32 peek(u32 n) override {
        const u32 pos = position();
        u32 v = 0;
        for (u32 k = 0; k < 4; k++) v = (v << 8) | r_.ring[((pos >> 3) + k) & 2047];
        return (v << (pos & 7)) >> (32 - n);
    }
    void skip(u32 n) override { seek(position() + n); }
    u32 position() const override { return r_.read_index * 8 - r_.bits_left; }
    void seek(u32 pos) override {
        const u32 index = (pos + 7) >> 3;
        r_.available -= s32(index - r_.read_index);
        r_.read_index = index;
        r_.bits_left = index * 8 - pos;
        r_.cache = r_.bits_left ? u32(r_.ring[(index - 1) & 2047]) << (32 - r_.bits_left) : 0;
    }

private:
    Reservoir& r_;
};

// The Layer3Decoder's reader: +228 next byte, +232 start, +240 bit buffer (next bit in bit 31),
// +244 valid bits. Bytes are loaded only while the bits loaded stay below `limit` bits from
// the start (further bits read as zeros).
class DecoderBits final : public BitSource {
public:
    explicit DecoderBits(u32 dec, u32 limit = 0xFFFFFFFFu) : dec_(dec), limit_(limit) {}
    u32 peek(u32 n) override {
        fill(n);
        return buffer() >> (32 - n);
    }
    void skip(u32 n) override {
        while (n) {
            const u32 k = n > 24 ? 24 : n;
            fill(k);
            buffer() <<= k;
            count() -= k;
            n -= k;
        }
    }
    u32 position() const override { return (next() - start()) * 8 - count(); }
    // Goes to bit `pos` from the start, reloading from its byte.
    void seek(u32 pos) override {
        ref<u32>(dec_ + kReaderNext) = start() + pos / 8;
        buffer() = 0;
        count() = 0;
        skip(pos & 7);
    }
    void set_limit(u32 limit) { limit_ = limit; }

private:
    u32& buffer() { return ref<u32>(dec_ + kBitBuffer); }
    u32& count() { return ref<u32>(dec_ + kBitCount); }
    u32 buffer() const { return ref<u32>(dec_ + kBitBuffer); }
    u32 count() const { return ref<u32>(dec_ + kBitCount); }
    u32 next() const { return ref<u32>(dec_ + kReaderNext); }
    u32 start() const { return ref<u32>(dec_ + kReaderStart); }
    // Makes at least n (<= 24) bits valid.
    void fill(u32 n) {
        while (count() < n) {
            u32& nx = ref<u32>(dec_ + kReaderNext);
            // Bytes past the limit are not read: they count as zeros.
            const u32 byte = (nx - start()) * 8 < limit_ ? ref<u8>(nx) : 0;
            nx++;
            buffer() |= byte << (24 - count());
            count() += 8;
        }
    }
    u32 dec_;
    u32 limit_;
};

// Bounds the packet granule reads to `bytes` from the granule start (0: no bound).
void set_granule_limit(u32 bytes);

}  // namespace layer3
