// LZSS: 4096-byte ring, matches of 3..18 bytes, one flag bit per item.
// The encoder is the classic binary-tree match search, run as a state
// machine so that input may arrive in pieces of any size and the output
// never depends on how it was split.
#include "data/data_local.h"

#include <memory>
#include <new>

namespace {

constexpr int kRing = 4096;          // N
constexpr int kMaxMatch = 18;        // F
constexpr int kThreshold = 2;        // longest match still sent as a literal
constexpr int kStart = kRing - kMaxMatch; // 4078: first write position
constexpr int kNil = kRing;          // "no node" in the trees

// ---- Encoder ---------------------------------------------------------------

class LzssEncoder {
public:
    LzssEncoder() { reset(); }

    void reset() {
        for (int i = kRing + 1; i <= kRing + 256; i++) rson[i] = kNil;
        for (int i = 0; i < kRing; i++) dad[i] = kNil;
        std::memset(text, ' ', kStart);
        std::memset(text + kStart, 0, sizeof text - kStart);
        codeBuf[0] = 0;
        codePtr = 1;
        mask = 1;
        s = 0;
        r = kStart;
        lookahead = 0;
        matchPosition = 0;
        matchLength = 0;
        lastMatchLength = 0;
        progress = 0;
        phase = Fill;
    }

    // Codes `n` more input bytes. `final` marks the end of the input: the
    // remaining look-ahead is coded and the last group emitted. `emit`
    // receives each finished group as (bytes, count).
    template <class EmitFn> void feed(const uint8_t* in, size_t n, bool final, EmitFn&& emit) {
        size_t i = 0;
        if (phase == Fill) {
            while (lookahead < kMaxMatch && i < n) text[r + lookahead++] = in[i++];
            if (lookahead < kMaxMatch && !final) return;
            if (lookahead == 0) {
                phase = Done;
                return;
            }
            for (int k = 1; k <= kMaxMatch; k++) insertNode(r - k);
            insertNode(r);
            phase = Emit;
        }
        for (;;) {
            if (phase == Done) return;
            if (phase == Emit) {
                if (matchLength > lookahead) matchLength = lookahead;
                if (matchLength <= kThreshold) {
                    matchLength = 1;
                    codeBuf[0] |= uint8_t(mask);
                    codeBuf[codePtr++] = text[r];
                } else {
                    codeBuf[codePtr++] = uint8_t(matchPosition);
                    codeBuf[codePtr++] =
                        uint8_t(((matchPosition >> 4) & 0xF0) | (matchLength - (kThreshold + 1)));
                }
                mask <<= 1;
                if (mask == 0x100) {
                    emit(codeBuf, codePtr);
                    codeBuf[0] = 0;
                    codePtr = 1;
                    mask = 1;
                }
                lastMatchLength = matchLength;
                progress = 0;
                phase = Consume;
            }
            while (progress < lastMatchLength && i < n) {
                uint8_t c = in[i++];
                deleteNode(s);
                text[s] = c;
                if (s < kMaxMatch - 1) text[s + kRing] = c;
                s = (s + 1) & (kRing - 1);
                r = (r + 1) & (kRing - 1);
                insertNode(r);
                progress++;
            }
            if (progress < lastMatchLength) {
                if (!final) return;
                while (progress++ < lastMatchLength) {
                    deleteNode(s);
                    s = (s + 1) & (kRing - 1);
                    r = (r + 1) & (kRing - 1);
                    if (--lookahead) insertNode(r);
                }
            }
            if (lookahead <= 0) {
                if (codePtr > 1) emit(codeBuf, codePtr);
                phase = Done;
                return;
            }
            phase = Emit;
        }
    }

private:
    // Index of the first byte (1..17) where the strings at a and b differ,
    // or kMaxMatch when bytes 1..17 are equal; *cmp gets a[i] - b[i].
    static int compareTail(const uint8_t* a, const uint8_t* b, int* cmp) {
        uint64_t x, y;
        for (int i = 1; i < 17; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                int j = i + (__builtin_ctzll(x ^ y) >> 3);
#else
                int j = i;
                while (a[j] == b[j]) j++;
#endif
                *cmp = int(a[j]) - int(b[j]);
                return j;
            }
        }
        *cmp = int(a[17]) - int(b[17]);
        return *cmp ? 17 : kMaxMatch;
    }

    void insertNode(int node) {
        int cmp = 1;
        const uint8_t* key = &text[node];
        int p = kRing + 1 + key[0];
        rson[node] = lson[node] = kNil;
        matchLength = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] != kNil) p = rson[p];
                else {
                    rson[p] = int16_t(node);
                    dad[node] = int16_t(p);
                    return;
                }
            } else {
                if (lson[p] != kNil) p = lson[p];
                else {
                    lson[p] = int16_t(node);
                    dad[node] = int16_t(p);
                    return;
                }
            }
            int i = compareTail(key, &text[p], &cmp);
            if (i > matchLength) {
                matchPosition = p;
                if ((matchLength = i) >= kMaxMatch) break;
            }
        }
        // A full-length match: the new node takes p's place.
        dad[node] = dad[p];
        lson[node] = lson[p];
        rson[node] = rson[p];
        dad[lson[p]] = int16_t(node);
        dad[rson[p]] = int16_t(node);
        if (rson[dad[p]] == p) rson[dad[p]] = int16_t(node);
        else lson[dad[p]] = int16_t(node);
        dad[p] = kNil;
    }

    void deleteNode(int p) {
        int q;
        if (dad[p] == kNil) return;
        if (rson[p] == kNil) q = lson[p];
        else if (lson[p] == kNil) q = rson[p];
        else {
            q = lson[p];
            if (rson[q] != kNil) {
                do q = rson[q];
                while (rson[q] != kNil);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = int16_t(q);
            }
            rson[q] = rson[p];
            dad[rson[p]] = int16_t(q);
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p) rson[dad[p]] = int16_t(q);
        else lson[dad[p]] = int16_t(q);
        dad[p] = kNil;
    }

    enum Phase { Fill, Emit, Consume, Done };

    // Ring plus 17 mirror bytes, so that comparing 18 bytes from any ring
    // position needs no wrap.
    uint8_t text[kRing + kMaxMatch - 1];
    int16_t lson[kRing + 1];
    int16_t rson[kRing + 257]; // the last 256: one tree root per first byte
    int16_t dad[kRing + 1];
    uint8_t codeBuf[17]; // flag byte + up to 8 items of 1 or 2 bytes
    int codePtr;
    int mask; // flag bit of the next item; 0x100 when the group is full
    int s, r; // delete and write positions
    int lookahead;
    int matchPosition, matchLength, lastMatchLength;
    int progress; // bytes of the previous item already replaced in the ring
    Phase phase;
};

// ---- LzssReadStream ----------------------------------------------------------

class LzssReadStream : public Stream {
public:
    explicit LzssReadStream(Stream* source)
        : wrapped(source), fast(dynamic_cast<BufferedReadStream*>(source)) {
        dataStart = wrapped->tell();
        uint8_t header[4] = {};
        wrapped->read(header, 4);
        length = readLe32(header);
        resetRing();
    }
    ~LzssReadStream() override { delete wrapped; }

    int32_t getc() override {
        if (unread > 0) {
            --unread;
            return *ptr++;
        }
        if (decodeBlock() == 0) return -1;
        --unread;
        return *ptr++;
    }

    int32_t read(void* dst, int32_t count) override {
        uint8_t* out = static_cast<uint8_t*>(dst);
        int32_t done = 0;
        while (done < count) {
            if (unread == 0 && decodeBlock() == 0) break;
            int32_t n = count - done < unread ? count - done : unread;
            std::memcpy(out + done, ptr, size_t(n));
            ptr += n;
            unread -= n;
            done += n;
        }
        return done;
    }

    int32_t seek(int32_t offset, int32_t whence) override {
        int64_t pos = tell();
        int64_t distance;
        if (whence == 0) distance = int64_t(offset) - pos;
        else if (whence == 1) distance = offset;
        else if (whence == 2) distance = int64_t(length) + offset - pos;
        else return -1;
        if (distance < 0) {
            int64_t target = pos + distance;
            if (target < 0) target = 0;
            restart();
            distance = target;
        }
        while (distance > 0) {
            if (unread == 0 && decodeBlock() == 0) break;
            int32_t n = distance < unread ? int32_t(distance) : unread;
            ptr += n;
            unread -= n;
            distance -= n;
        }
        return tell();
    }

    int32_t tell() override { return int32_t(produced - unread); }
    int32_t size() override { return int32_t(length); }
    int32_t eof() override { return wrapped->eof(); }
    int32_t error() override { return wrapped->error(); }
    int32_t mode() override { return (wrapped->mode() | MODE_COMPRESSED) & ~int32_t(MODE_WRITE); }

private:
    void resetRing() {
        std::memset(ring, ' ', kStart);
        std::memset(ring + kStart, 0, kRing - kStart);
        ringPos = kStart;
        flagBits = 0;
        matchLength = 0;
        matchDone = 0;
    }

    void restart() {
        wrapped->seek(dataStart + 4, 0);
        produced = 0;
        ptr = block;
        unread = 0;
        resetRing();
    }

    // Decodes the next block of up to 4096 bytes; returns its size (0 at
    // the end of the coded data). Input bytes come from the wrapped stream's
    // buffer through local copies of its pointer and count, handed back
    // before every refill, so the wrapped stream sees exactly the getc
    // calls of a byte-wise decoder.
    int32_t decodeBlock() {
        uint8_t* out = block;
        int32_t count = 0;
        uint32_t r = ringPos;
        uint32_t bits = flagBits;
        const uint8_t* ip = nullptr;
        int32_t avail = 0;
        if (fast) {
            ip = fast->ptr;
            avail = fast->unread;
        }
        auto next = [&]() -> int32_t {
            if (avail > 0) {
                --avail;
                return *ip++;
            }
            if (!fast) return wrapped->getc();
            fast->ptr = ip;
            fast->unread = 0;
            int32_t c = fast->refill();
            ip = fast->ptr;
            avail = fast->unread;
            return c;
        };

        if (matchLength > 0) {
            while (matchDone < matchLength && count < kStreamBufferSize) {
                uint8_t c = ring[(matchPosition + matchDone) & (kRing - 1)];
                ring[r] = c;
                r = (r + 1) & (kRing - 1);
                out[count++] = c;
                matchDone++;
            }
            if (matchDone == matchLength) matchLength = 0;
        }
        while (count < kStreamBufferSize) {
            bits >>= 1;
            if (!(bits & 0x100)) {
                int32_t c = next();
                if (c < 0) break;
                bits = uint32_t(c) | 0xFF00;
            }
            if (bits & 1) {
                int32_t c = next();
                if (c < 0) break;
                ring[r] = uint8_t(c);
                r = (r + 1) & (kRing - 1);
                out[count++] = uint8_t(c);
                continue;
            }
            int32_t b0 = next();
            if (b0 < 0) break;
            int32_t b1 = next();
            if (b1 < 0) break;
            uint32_t from = uint32_t(b0) | (uint32_t(b1 & 0xF0) << 4);
            int32_t len = (b1 & 0x0F) + 3;
            if (count + len <= kStreamBufferSize) {
                uint8_t* o = out + count;
                for (int32_t k = 0; k < len; k++) {
                    uint8_t c = ring[(from + uint32_t(k)) & (kRing - 1)];
                    ring[r] = c;
                    r = (r + 1) & (kRing - 1);
                    o[k] = c;
                }
                count += len;
                continue;
            }
            // The block fills inside this match: keep the rest for the next one.
            int32_t k = 0;
            while (count < kStreamBufferSize) {
                uint8_t c = ring[(from + uint32_t(k)) & (kRing - 1)];
                ring[r] = c;
                r = (r + 1) & (kRing - 1);
                out[count++] = c;
                k++;
            }
            matchPosition = int32_t(from);
            matchLength = len;
            matchDone = k;
        }
        if (fast) {
            fast->ptr = ip;
            fast->unread = avail;
        }
        ringPos = r;
        flagBits = bits;
        produced += count;
        ptr = block;
        unread = count;
        return count;
    }

    Stream* wrapped;          // owned
    BufferedReadStream* fast; // the same stream when its buffer can be read inline
    int32_t dataStart = 0;    // wrapped position of the length field
    int64_t produced = 0;     // bytes decoded so far
    uint32_t length = 0;      // from the header; only size and seeks from the end use it
    uint8_t ring[kRing];
    uint32_t flagBits = 0;
    int32_t matchPosition = 0, matchLength = 0, matchDone = 0; // a match cut at a block's end
    uint32_t ringPos = kStart;
    uint8_t block[kStreamBufferSize];
    const uint8_t* ptr = block;
    int32_t unread = 0;
};

// ---- LzssWriteStream -----------------------------------------------------------

class LzssWriteStream : public Stream {
public:
    explicit LzssWriteStream(Stream* target) : wrapped(target) {
        headerPos = wrapped->tell();
        static const uint8_t zero[4] = {};
        wrapped->write(zero, 4);
    }

    ~LzssWriteStream() override {
        runEncoder(true);
        int32_t end = wrapped->tell();
        uint8_t header[4];
        writeLe32(header, total);
        wrapped->seek(headerPos, 0);
        wrapped->write(header, 4);
        wrapped->seek(end, 0);
        delete wrapped;
    }

    void putc(int32_t byte) override {
        input[fill++] = uint8_t(byte);
        if (fill == kStreamBufferSize) runEncoder(false);
    }

    int32_t write(const void* src, int32_t count) override {
        return appendToWriteBuffer(input, fill, src, count, [this] {
                   runEncoder(false);
                   return !wrapped->error();
               })
            .taken;
    }

    // Only forward skips from the current position: they write zero bytes.
    int32_t seek(int32_t offset, int32_t whence) override {
        if (whence != 1 || offset < 0) return -1;
        for (int32_t i = 0; i < offset; i++) putc(0);
        return tell();
    }

    int32_t tell() override { return int32_t(total + uint32_t(fill)); }
    int32_t size() override { return tell(); }
    int32_t eof() override { return wrapped->eof(); }
    int32_t error() override { return wrapped->error(); }
    int32_t mode() override { return (wrapped->mode() | MODE_COMPRESSED) & ~int32_t(MODE_READ); }

private:
    void runEncoder(bool final) {
        Stream* out = wrapped;
        encoder.feed(input, size_t(fill), final, [out](const uint8_t* bytes, int n) {
            for (int i = 0; i < n; i++) out->putc(bytes[i]);
        });
        total += uint32_t(fill);
        fill = 0;
    }

    Stream* wrapped;       // owned
    int32_t headerPos = 0; // wrapped position of the length field
    uint32_t total = 0;    // bytes accepted and coded so far
    LzssEncoder encoder;
    uint8_t input[kStreamBufferSize];
    int32_t fill = 0;
};

} // namespace

Stream* newLzssReadStream(Stream* wrapped) {
    if (!wrapped) return nullptr;
    Stream* s = new (std::nothrow) LzssReadStream(wrapped);
    if (!s) delete wrapped;
    return s;
}

Stream* newLzssWriteStream(Stream* wrapped) {
    if (!wrapped) return nullptr;
    Stream* s = new (std::nothrow) LzssWriteStream(wrapped);
    if (!s) delete wrapped;
    return s;
}

std::vector<uint8_t> lzssEncode(const void* data, size_t size) {
    std::vector<uint8_t> out(4);
    writeLe32(out.data(), uint32_t(size));
    out.reserve(size / 2 + 64);
    auto encoder = std::make_unique<LzssEncoder>();
    encoder->feed(static_cast<const uint8_t*>(data), size, true,
                  [&out](const uint8_t* bytes, int n) { out.insert(out.end(), bytes, bytes + n); });
    return out;
}
