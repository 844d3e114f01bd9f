#pragma once

// Marks what the device framework exports.
#define DEVICES_API __attribute__((visibility("default")))
