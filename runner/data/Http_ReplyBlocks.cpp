#include "data/Http_ReplyBlocks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/MemoryManager.h"
#include "platform/system/Platform_Heap.h"

int64_t HttpReply_NextBlockSize(const HttpReplyBlocks& reply, int64_t need, int64_t announced, int64_t most) {
    int64_t bytes = std::max({need, HTTP_REPLY_FIRST_BLOCK, reply.capacity / HTTP_REPLY_GROWTH_SHARE});
    // A reply that keeps its word ends in a block that fits it exactly.
    if (announced >= reply.capacity + need) bytes = std::min(bytes, announced - reply.capacity);
    bytes = std::min(bytes, most - reply.capacity);
    return std::max(bytes, need);
}

bool HttpReply_AddBlock(HttpReplyBlocks& reply, int64_t bytes) {
    MemoryFailureThrowScope failureIsAnAnswer;  // a reply too large for memory fails its request
    HttpReplyBlock block;
    block.bytes.reset(new (std::nothrow) char[size_t(bytes)]);
    if (!block.bytes) return false;
    block.capacity = bytes;
    try {
        reply.blocks.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        return false;
    }
    reply.capacity += bytes;
    return true;
}

void HttpReply_Append(HttpReplyBlocks& reply, const char* data, int64_t n) {
    while (n > 0 && reply.open < reply.blocks.size()) {
        HttpReplyBlock& block = reply.blocks[reply.open];
        const int64_t take = std::min(n, block.capacity - block.used);
        std::memcpy(block.bytes.get() + block.used, data, size_t(take));
        block.used += take;
        reply.size += take;
        data += take;
        n -= take;
        if (block.used == block.capacity) ++reply.open;
    }
}

std::function<bool(const void** piece, size_t* size)> HttpReply_Pieces(const HttpReplyBlocks& reply) {
    return [&reply, next = size_t(0)](const void** piece, size_t* size) mutable {
        // Empty blocks are skipped: a piece of 0 bytes ends the writing.
        while (next < reply.blocks.size() && reply.blocks[next].used == 0) ++next;
        if (next < reply.blocks.size()) {
            *piece = reply.blocks[next].bytes.get();
            *size = size_t(reply.blocks[next].used);
            ++next;
        } else {
            *piece = nullptr;
            *size = 0;
        }
        return true;
    };
}

int64_t HttpReply_TextLength(const HttpReplyBlocks& reply) {
    int64_t length = 0;
    for (const HttpReplyBlock& block : reply.blocks) {
        const void* zero = std::memchr(block.bytes.get(), 0, size_t(block.used));
        if (zero) return length + (static_cast<const char*>(zero) - block.bytes.get());
        length += block.used;
    }
    return length;
}

void HttpReply_MoveInto(HttpReplyBlocks& reply, char* destination, int64_t n) {
    for (HttpReplyBlock& block : reply.blocks) {
        const int64_t take = std::min(n, block.used);
        if (take > 0) std::memcpy(destination, block.bytes.get(), size_t(take));
        destination += take;
        n -= take;
        // The heap keeps freed blocks resident for reuse: their pages go back
        // now, or the destination and the blocks would be held whole together.
        Platform_DiscardPages(block.bytes.get(), size_t(block.capacity));
        block.bytes.reset();
    }
    HttpReply_Clear(reply);
}

bool HttpReply_Join(HttpReplyBlocks& reply, std::string* text) {
    std::string joined;
    try {
        MemoryFailureThrowScope failureIsAnAnswer;
        joined.reserve(size_t(reply.size));  // untouched until the bytes are appended
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (HttpReplyBlock& block : reply.blocks) {
        joined.append(block.bytes.get(), size_t(block.used));  // within the reservation: no allocation
        Platform_DiscardPages(block.bytes.get(), size_t(block.capacity));  // as in HttpReply_MoveInto
        block.bytes.reset();
    }
    HttpReply_Clear(reply);
    text->swap(joined);
    return true;
}

void HttpReply_Clear(HttpReplyBlocks& reply) {
    std::vector<HttpReplyBlock>().swap(reply.blocks);
    reply.size = 0;
    reply.capacity = 0;
    reply.open = 0;
}
