// A reply's bytes as they come, in a list of blocks: each new block is an
// eighth of all before it (64 KiB at least), so a reply of 256 MiB takes under
// a hundred blocks, the room not yet filled is at most an eighth of what came,
// and its bytes are copied once on the way in; none is moved while the reply
// grows, so the memory held is the blocks alone, never an old block beside a
// new one. Joined into one text at most once, block by block, each block's
// pages given back as it is copied: the peak is the text and one block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct HttpReplyBlock {
    std::unique_ptr<char[]> bytes;
    int64_t capacity = 0;
    int64_t used = 0;
};

struct HttpReplyBlocks {
    std::vector<HttpReplyBlock> blocks;
    int64_t size = 0;      // bytes held
    int64_t capacity = 0;  // bytes of all blocks
    size_t open = 0;       // the first block with room
};

// The first block, and the least a block holds.
constexpr int64_t HTTP_REPLY_FIRST_BLOCK = int64_t(64) << 10;
// A new block holds the bytes of the blocks before it divided by this (an eighth).
constexpr int64_t HTTP_REPLY_GROWTH_SHARE = 8;

// The size of the block to add so that need more bytes fit past the room
// left: an eighth of the blocks before it (so the room never passes an
// eighth of the bytes that came, or the first block), no larger than the
// rest of an announced length that has not been passed (announced < 0:
// none), and no larger than room for `most` bytes in all. At least need.
int64_t HttpReply_NextBlockSize(const HttpReplyBlocks& reply, int64_t need, int64_t announced, int64_t most);
// Adds a block of `bytes`; false when its memory could not be had.
bool HttpReply_AddBlock(HttpReplyBlocks& reply, int64_t bytes);
// Appends n bytes; the blocks must have room for them.
void HttpReply_Append(HttpReplyBlocks& reply, const char* data, int64_t n);
// Hands the bytes out block by block, in order (for SaveFile_WritePieces).
std::function<bool(const void** piece, size_t* size)> HttpReply_Pieces(const HttpReplyBlocks& reply);
// The bytes before the first zero byte (all of them when there is none).
int64_t HttpReply_TextLength(const HttpReplyBlocks& reply);
// Copies the first n bytes into destination and empties the reply, giving
// back each block's pages as soon as it is copied (so a large destination's
// pages are touched as the blocks go, and the peak stays near the reply's
// size, not twice it).
void HttpReply_MoveInto(HttpReplyBlocks& reply, char* destination, int64_t n);
// The same into one text of the bytes' exact size. False, with the blocks
// kept, when the text's memory could not be had.
bool HttpReply_Join(HttpReplyBlocks& reply, std::string* text);
void HttpReply_Clear(HttpReplyBlocks& reply);
