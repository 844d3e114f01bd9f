#pragma once
// The registry's tree of keys and values in memory, and its text form on disk. Internal to QzWin32.

#include "win32/types.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lw::reg
{

constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

struct Value {
    std::string name;
    DWORD type = 0;
    std::string data; // the bytes as stored
};

// One key. Children are kept sorted by folded name (the enumeration order); values in creation order.
// A node leaves the tree only through MarkDeleted, so handles holding it see `deleted`.
struct Node {
    std::string name;
    std::string folded;
    Node* parent = nullptr;
    bool deleted = false;
    std::vector<std::shared_ptr<Node>> children;
    std::vector<Value> values;
    std::unordered_map<std::string, size_t> valueIndex; // folded name -> index in values

    std::shared_ptr<Node> ChildPtr(std::string_view childName) const;
    // Finds the child or adds it in sorted place.
    std::shared_ptr<Node> AddChild(std::string_view childName, bool* created = nullptr);
    // Detaches the child and marks its sub-tree deleted.
    void RemoveChild(Node* child);
    void Clear();

    const Value* FindValue(std::string_view valueName) const;
    // Replaces an existing value in place (its position and name case stay) or appends it.
    // Returns false when the value was already exactly so.
    bool SetValue(std::string_view valueName, DWORD type, std::string data);
    bool DeleteValue(std::string_view valueName);
};

void MarkDeleted(Node& node);

// Makes target hold what source holds. Keys present in both stay the same objects; keys only in
// target are marked deleted. Source is consumed.
void MergeInto(Node& target, Node& source);

// Text form. Parse fills an empty root with every line that parses and lists the others in bad
// ("line N: why"); it returns false when the text is no registry store at all (its first line that
// is not blank or a comment is not the signature).
bool ParseStore(std::string_view text, Node& root, std::vector<std::string>& bad);
std::string SerializeStore(const Node& root);

} // namespace lw::reg
