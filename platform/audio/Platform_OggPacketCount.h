// The samples the audio packets of one stream complete, counted from its pages as libogg's stream
// layer would hand their packets over (each page given to `ogg_stream_pagein`, then every packet taken
// with `ogg_stream_packetout`), without copying the pages or assembling a packet: a packet's length
// and first byte are all its block size needs, and both are read from the page's lacing values and
// body where they lie. A page of 255 empty or one-byte packets so costs about what its bytes cost,
// not 255 of the stream layer's packet handovers.
//
// The assembly is the stream layer's: a page of a version byte other than 0 is refused; a page whose
// sequence number is not the one after the last page's drops the packet left unfinished (a hole);
// the segments of a page continue that unfinished packet whether or not its flags say they do, and a
// page saying it continues a packet when none is unfinished has its segments up to the end of the
// first packet dropped.
#pragma once

#include <cstddef>
#include <cstdint>

struct OggLinkCodec;

class OggPacketCount {
public:
    // Counting from nothing by `codec`'s block sizes (kept by reference). With `grouped` false every
    // packet is counted one at a time (the same count; tests compare the two roads).
    void Start(const OggLinkCodec& codec, bool grouped = true);
    // One packet handed over by the stream layer itself: its block size (negative: no audio packet).
    void Packet(long block);
    // Where the stream layer left off once it had handed over every whole packet it held: the
    // sequence number it expects next, and the first byte of the packet it holds unfinished (-1: none).
    void Follow(int64_t expected, int unfinishedFirst);
    // One whole page of the stream (of its serial number; never one beginning a stream).
    void Page(const uint8_t* page, size_t length);
    // The samples the packets counted so far complete: between each two audio packets, a quarter of
    // each one's block.
    int64_t Samples() const { return samples_; }

private:
    void Count(int32_t block) {
        if (block <= 0) return;
        if (last_ != -1) samples_ += (last_ + block) >> 2;
        last_ = block;
    }
    // The packets of `segments` lacing values from the start of a packet, their bytes at `body`.
    void Packets(const uint8_t* lacing, size_t segments, const uint8_t* body, size_t bodyLength);
    // The same from segment `k` of the page (a packet's first), its bytes from `at` in the body.
    void PacketsGrouped(const uint8_t* page, size_t length, size_t k, size_t at);

    bool made_ = false;  // the tables below are those of blockOfMode_, asked grouped or not
    bool groupedAsked_ = false;
    int32_t blockOfMode_[64] = {};
    int32_t blockOfByte_[256] = {};  // a packet's block size by its first byte (0: none)
    // The codec's block sizes are at most two, each a multiple of four: the packets of 32 segments
    // are then counted together, the class of each packet's block found by its mode's bit.
    bool grouped_ = false;
    int32_t classBlock_[2] = {};
    // The modes of the shorter block, then of the longer: by a first byte's low four bits, a bit for
    // each value of its next three.
    alignas(16) uint8_t modeBits_[32] = {};
    int64_t expected_ = -1;
    bool unfinished_ = false;
    uint8_t unfinishedFirst_ = 0;
    int64_t samples_ = 0;
    int64_t last_ = -1;  // the block size of the last audio packet
};
