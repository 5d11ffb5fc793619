// What the line reader's tests share.
#pragma once

#include <string>

#include "io.h"

namespace vesk {

// What a reader delivers: each line in brackets, then how it stopped.
inline std::string readAll(int fd) {
    LineReader reader(fd);
    std::string out;
    for (;;) {
        const LineRead read = reader.next();
        switch (read.status) {
        case LineRead::Status::Line: out.append("[").append(read.line).append("]"); continue;
        case LineRead::Status::EndOfInput: return out + "end";
        case LineRead::Status::Failed: return out + "failed";
        case LineRead::Status::TooLong: return out + "too long";
        case LineRead::Status::Interrupted: return out + "interrupted";
        }
    }
}

}  // namespace vesk
