#pragma once

// Marks what the pixel-store library exports.
#define LWDATAHOLDER_API __attribute__((visibility("default")))
