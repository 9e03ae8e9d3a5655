// A stream over bytes held in memory: read, write and position, growing as it is written. The
// blob streams of the table engine are built on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kurofel {

class TMemoryStream {
public:
    TMemoryStream() = default;
    virtual ~TMemoryStream() = default;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    // Copies up to count bytes from the position on and moves past them; returns how many.
    std::size_t Read(void* buffer, std::size_t count);
    // Writes at the position (a position past the end fills the gap with zero bytes) and moves
    // past the bytes; returns count.
    virtual std::size_t Write(const void* buffer, std::size_t count);
    std::size_t Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }

    std::size_t Position() const { return position_; }
    void SetPosition(std::size_t position) { position_ = position; }
    std::size_t Size() const { return bytes_.size(); }
    std::string_view Bytes() const { return bytes_; }

protected:
    std::string& Memory() { return bytes_; }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

} // namespace kurofel
