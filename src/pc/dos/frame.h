// The mode 13h frame's size: 200 rows of 320 colour indices, top row first.
#pragma once

namespace pc {

constexpr int frame_width = 320;
constexpr int frame_height = 200;
constexpr int frame_bytes = frame_width * frame_height;

}  // namespace pc
