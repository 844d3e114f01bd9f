// The colour lines of the file headers: which scheme each view shows, the channel stretches, the
// multi-colour scheme's visibility and display colour sets and the lookup-table scheme's tables, as
// tab-separated lines "<prefix>\tcolor\t...". They come before the views' own lines (the document's
// GetViewLines/SetViewLines); the lookup tables are named, so only tables of the library are kept.

#include "ColorLibraries.h"
#include "DocUpperHooks.h"
#include "Ics.h"
#include "InfoLine.h"
#include "LumwiseDoc.h"
#include "SaveFormat.h"

#include "Tintset/Tintset.h"
#include "com/combstr.h"
#include "com/comptr.h"
#include "win32/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Wraps the result of lw::Format in a CString so the line builders can append it. CString
// arguments are passed as LPCTSTR casts, because the arguments go on to the formatter as they are.
template <class... A> CString Fmt(const char* format, const A&... args)
{
    return CString(lw::Format(format, args...).c_str());
}

// The result code of CoCreateInstance is dropped: on failure the pointer stays null, so a caller
// has to test what it gets before using it. COM must already be initialised on the calling thread.
template <class I> CComPtr<I> Make(REFCLSID clsid)
{
    CComPtr<I> made;
    ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QZ_UUIDOF(I), reinterpret_cast<void**>(&made));
    return made;
}

// Asks the object for another interface. The result is null both for a null object and for one
// without that interface, which is how GetColorLines tells the kinds of scheme apart. The pointer
// returned holds its own reference.
template <class I> CComPtr<I> As(IUnknown* from)
{
    CComPtr<I> to;
    if (from)
        from->QueryInterface(QZ_UUIDOF(I), reinterpret_cast<void**>(&to));
    return to;
}

// The library's multi-channel colour maps (a new library knows only the built-in ones).
CComPtr<IMultiChannelColorMapLibrary> MultiChannelLibrary()
{
    // The shared library comes first so that maps added by ReadColourMapLibrary can be found by
    // name later in the same load, when LibraryColourMap looks for them.
    if (g_pMCCMLib)
        return CComPtr<IMultiChannelColorMapLibrary>(g_pMCCMLib);
    return Make<IMultiChannelColorMapLibrary>(CLSID_MultiChannelColorMapLibrary);
}

// Turns a BSTR into UTF-8 that fits in one field. Tab separates fields and newline separates
// lines, so both become spaces: a name "a<tab>b" is written as "a b" and does not shift the fields
// after it. A null BSTR gives an empty text.
std::string Text(BSTR text)
{
    std::string out = text ? lw::Utf16ToUtf8(text, SysStringLen(text)) : std::string();
    std::replace(out.begin(), out.end(), '\t', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

// get_Name hands over a BSTR that the caller must free, so it is released once the text is copied.
// A null item gives an empty name.
template <class I> std::string NameOf(I* item)
{
    if (!item)
        return std::string();
    BSTR name = nullptr;
    item->get_Name(&name);
    std::string text = Text(name);
    SysFreeString(name);
    return text;
}

// Returns the scheme as a plain IUnknown; callers pass it through As to get the typed interface.
// When the search fails the result is null, which As accepts.
CComPtr<IUnknown> FindScheme(IColorSchemeCollection* schemes, const IID& iid)
{
    CComPtr<IUnknown> found;
    if (FAILED(schemes->FindColorScheme(&iid, &found)))
        found.Release();
    return found;
}

// The fields after "<key>\t" of every line that starts with key; the lines in order.
std::vector<std::vector<std::string>> LinesStartingWith(std::string_view text, const std::string& key)
{
    std::vector<std::vector<std::string>> out;
    // The tab belongs to the match, so a key matches only whole fields: "rgb" does not match a
    // line that goes on with "rgb2", and a line that ends right after the key is not found at all.
    const std::string start = key + "\t";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, start.size()) == start) {
            std::vector<std::string> fields;
            std::string_view rest = line.substr(start.size());
            // Empty fields are kept so that positions stay fixed: "a<tab><tab>b" gives "a", "" and
            // "b". Every line found therefore has at least one field, though it may be empty.
            for (;;) {
                const size_t tab = rest.find('\t');
                fields.emplace_back(rest.substr(0, tab));
                if (tab == std::string_view::npos)
                    break;
                rest.remove_prefix(tab + 1);
            }
            out.push_back(std::move(fields));
        }
        at = end + 1;
    }
    return out;
}

// The whole field has to be a finite number: "12x", an empty field, "inf" and "nan" are refused.
// The value may have been written even when the answer is false, so callers use it only after
// true.
bool Number(const std::string& field, double& value)
{
    if (field.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(field.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

// Reads field i as an integer, with the fallback for a field that is missing, malformed or out of
// range. The range is tested before the cast because converting a double that does not fit is
// undefined. Fractions are cut towards zero: "2.7" gives 2.
int Int(const std::vector<std::string>& fields, size_t i, int fallback)
{
    double value = 0.0;
    if (i >= fields.size() || !Number(fields[i], value) || value < INT32_MIN || value > INT32_MAX)
        return fallback;
    return static_cast<int>(value);
}

// Four flags per hexadecimal digit, the first the highest bit; missing flags are set.
std::vector<bool> HexFlags(const std::string& digits, size_t count)
{
    std::vector<bool> flags(count, true);
    for (size_t i = 0; i < count; ++i) {
        const size_t d = i / 4;
        // The end of the text and a character that is no hexadecimal digit stop the loop alike,
        // leaving the remaining flags set. With "A" and a count of 6 the flags are 1, 0, 1, 0 from
        // the digit and then 1, 1.
        const int value = d < digits.size() ? lw::HexDigitValue(digits[d]) : -1;
        if (value < 0)
            break;
        flags[i] = (value & (8 >> (i % 4))) != 0;
    }
    return flags;
}

// Writes the scheme as one "mode" line with the active set and the visibility flags, followed by
// one "set" line for each private display colour set that can be read. ReadMultiColourLines takes
// both kinds back.
void AppendMultiColourLines(CString& text, const CString& p, IMultiColorScheme* multi, LONG channels,
                            LONG views)
{
    LONG activeSet = 0;
    multi->get_ActiveDisplayColorSetIndex(&activeSet);
    std::string hex;
    int digit = 0;
    const LONG flags = channels * views;
    // The flags run channel by channel, with the views inside: i % views is the view and i / views
    // the channel. For 2 channels and 3 views, i = 4 is view 1 of channel 1, and six visible flags
    // give "FC".
    for (LONG i = 0; i < flags; ++i) {
        LONG visible = 0;
        multi->get_Visible(i % views, i / views, &visible);
        if (visible)
            digit |= 8 >> (i % 4);
        // A digit is written after four flags, and also after the last flag when the total is no
        // multiple of four. Its unused low bits stay 0; the reader stops at its flag count and
        // does not look at them.
        if (i % 4 == 3 || i == flags - 1) {
            hex += "0123456789ABCDEF"[digit];
            digit = 0;
        }
    }
    // The "x" marks this form of the line. Without it the reader would hand the fields to
    // ReadOldMultiColourForms.
    text += Fmt("%s\tcolor\tmode\trgb\t%d\tx\t%s\n", static_cast<LPCTSTR>(p), static_cast<int>(activeSet),
                hex.c_str());
    CComPtr<IDisplayColorSets> sets;
    LONG count = 0;
    // The visibility line is already in the text here, so a scheme whose sets cannot be read still
    // keeps its flags in the file.
    if (FAILED(multi->get_PrivateDisplayColorSets(&sets)) || !sets || FAILED(sets->get_Count(&count)))
        return;
    for (LONG s = 0; s < count; ++s) {
        CComPtr<IMultiChannelColorMapCollection> set;
        if (FAILED(sets->get_Item(s, &set)) || !set)
            continue;
        LONG maps = 0, group = 0;
        set->get_Count(&maps);
        set->get_Group(&group);
        CString line = Fmt("%s\tcolor\tmode\trgb\tset\t%s\t%d\t%d", static_cast<LPCTSTR>(p),
                           NameOf(set.p).c_str(), static_cast<int>(maps), static_cast<int>(group));
        for (LONG k = 0; k < maps; ++k) {
            CComPtr<IMultiChannelColorMap> map;
            COLORREF colour = 0;
            double border = 0.0;
            // A map that cannot be fetched still gets a field, with colour 0, so that the number
            // of fields agrees with the map count written before them.
            if (SUCCEEDED(set->get_Item(k, &map)) && map)
                map->get_Color(&colour);
            set->get_MapBorder(k, &border);
            // Colour and border are hexadecimal, the border as a whole percentage: red with a
            // border of 0.5 becomes "rgb=ff:32", since 50 is 32 in hexadecimal. Clamping first
            // keeps the percentage within 0 to 100.
            line += Fmt("\trgb=%x:%x", static_cast<unsigned>(colour),
                        static_cast<unsigned>(std::lround(std::clamp(border, 0.0, 1.0) * 100.0)));
        }
        text += line + "\n";
    }
}

// Writes the share option and then three fields per view: channel, a visibility of 1 and the
// table's name. The scheme's index is part of the key, so ReadLookupTableLine must be given the
// same index to find the line.
void AppendLookupTableLine(CString& text, const CString& p, ISingleColorScheme* single, LONG index,
                           LONG views)
{
    ColorSchemeShareOptions share = NoShareColorScheme;
    single->get_ShareColorMap(&share);
    CString line = Fmt("%s\tcolor\t%d\tlut\t%d", static_cast<LPCTSTR>(p), static_cast<int>(index),
                       static_cast<int>(share));
    for (LONG v = 0; v < views; ++v) {
        CComPtr<IViewColorScheme> part;
        CComPtr<IChannelColorMap> map;
        LONG channel = 0;
        if (SUCCEEDED(single->GetViewColorScheme(v, -1, &part)) && part) {
            part->get_Channel(&channel);
            part->get_Map(&map);
        }
        const std::string name = map ? NameOf(map.p) : std::string();
        // A view without a table is written as "grey-scale" instead of being left out. The reader
        // finds a view's fields by position, so a gap would move every later view.
        line += Fmt("\t%d\t1\t%s", static_cast<int>(channel), name.empty() ? "grey-scale" : name.c_str());
    }
    text += line + "\n";
}

void ReadOldMultiColourForms(std::string_view text, const CString& p, const std::vector<std::string>& fields,
                             IMultiColorScheme* multi, LONG channels, LONG views);

// The multi-colour scheme's visibility and display colour sets from its lines.
void ReadMultiColourLines(std::string_view text, const CString& p, IMultiColorScheme* multi, LONG channels,
                          LONG views)
{
    // The set lines share this key with the mode line; a first field of "set" tells them apart.
    // Both loops below go over this one list.
    const auto modes = LinesStartingWith(text, std::string(p) + "\tcolor\tmode\trgb");
    int activeSet = 0;
    for (const auto& fields : modes) {
        if (fields.empty() || fields[0] == "set")
            continue;
        activeSet = Int(fields, 0, 0);
        if (fields.size() >= 3 && fields[1] == "x") {
            // SetColorLines limits both counts to 1 to 4096, so the product stays within a LONG
            // and the division by views below is defined.
            const std::vector<bool> flags = HexFlags(fields[2], static_cast<size_t>(channels * views));
            for (size_t i = 0; i < flags.size(); ++i)
                multi->put_Visible(static_cast<LONG>(i % views), static_cast<LONG>(i / views),
                                   flags[i] ? TRUE : FALSE);
        } else {
            ReadOldMultiColourForms(text, p, fields, multi, channels, views);
        }
        // Only the first line that is not a set counts; later ones are ignored.
        break;
    }
    auto sets = Make<IDisplayColorSets>(CLSID_DisplayColorSets);
    if (!sets)
        return;
    CComPtr<IMultiChannelColorMapCollection> active;
    int number = 0;
    for (const auto& fields : modes) {
        if (fields.size() < 3 || fields[0] != "set")
            continue;
        auto set = Make<IMultiChannelColorMapCollection>(CLSID_MultiChannelColorMapCollection);
        if (!set)
            return;
        set->put_Name(CComBSTR(fields[1].c_str()));
        // The count comes from the file, so it is limited before it drives the loop below. That
        // loop also ends with the fields, so a count that is too large adds no maps of its own.
        const int maps = std::clamp(Int(fields, 2, 0), 0, 256);
        size_t at = 3;
        int group = -1;
        // The group field is optional. A map field starts with "rgb=", so a lone "0" or "1" can
        // only be the group, and the position moves on only when it is there. Without it group
        // stays -1, and the borders read below are not applied.
        if (at < fields.size() && (fields[at] == "0" || fields[at] == "1"))
            group = fields[at++][0] - '0';
        std::vector<int> borders;
        for (int k = 0; k < maps && at < fields.size(); ++k, ++at) {
            unsigned colour = 0, border = 0;
            // One converted value is enough: a field without a border keeps border 0. A field that
            // does not start with a colour ends the maps of this set.
            if (std::sscanf(fields[at].c_str(), "rgb=%x:%x", &colour, &border) < 1)
                break;
            auto map = Make<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
            if (!map)
                return;
            map->put_Color(static_cast<COLORREF>(colour));
            set->AddItem(map);
            // Each border rises above the one before it.
            int value = static_cast<int>(std::min(border, 100u));
            // Percentages 40, 40, 30 become 40, 41, 42. The cap at 100 wins over the rise, so
            // after a border of 100 the following ones are 100 too.
            if (!borders.empty() && value <= borders.back())
                value = std::min(borders.back() + 1, 100);
            borders.push_back(value);
        }
        // A set holds at least two maps.
        LONG count = 0;
        set->get_Count(&count);
        // With a single map, item 0 is cloned and added, which brings the count to two. A set with
        // no maps has nothing to clone and stays empty.
        for (LONG k = 0; count > 0 && count < 2; ++k, set->get_Count(&count)) {
            CComPtr<IMultiChannelColorMap> item, copy;
            if (FAILED(set->get_Item(k, &item)) || !item || FAILED(item->Clone(&copy)) || !copy)
                break;
            set->AddItem(copy);
        }
        // The borders once all maps are in (adding a map spaces them anew).
        for (size_t k = 0; group >= 0 && k < borders.size(); ++k)
            set->put_MapBorder(static_cast<LONG>(k), borders[k] * 0.01);
        // A line without a group field gets group 1.
        set->put_Group(group >= 0 ? group : 1);
        sets->AddItem(set);
        // The first set is active until the one with the active index turns up, so an index beyond
        // the sets in the file leaves the first one active. The number counts the sets read.
        if (number++ == activeSet || !active)
            active = set;
    }
    LONG count = 0;
    sets->get_Count(&count);
    // Without set lines the scheme keeps the sets and maps it has. That matters for the older
    // forms, where ReadOldMultiColourForms has already put the named maps into the scheme.
    if (count > 0) {
        multi->put_PrivateDisplayColorSets(sets);
        multi->put_Maps(active);
    }
}

// The lookup-table scheme's share flag and per view its channel, visibility and named table.
void ReadLookupTableLine(std::string_view text, const CString& p, ISingleColorScheme* single, LONG index,
                         LONG views)
{
    const CString key = Fmt("%s\tcolor\t%d\tlut", static_cast<LPCTSTR>(p), static_cast<int>(index));
    const auto lines = LinesStartingWith(text, std::string(static_cast<LPCTSTR>(key)));
    if (lines.empty())
        return;
    const auto& fields = lines.front();
    // A share value outside 0 to 2 is moved to the nearer end before the cast to the enumeration.
    single->put_ShareColorMap(static_cast<ColorSchemeShareOptions>(std::clamp(Int(fields, 0, 0), 0, 2)));
    auto library = Make<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    if (!library)
        return;
    // A view is read only when its last field, the name at 3 + 3v, is there. For view 1 the
    // channel is field 4, the visibility field 5 and the name field 6.
    for (LONG v = 0; v < views && 3 + 3 * static_cast<size_t>(v) < fields.size(); ++v) {
        const size_t at = 1 + 3 * static_cast<size_t>(v);
        const std::string& name = fields[at + 2];
        LONG found = -1;
        CComPtr<ISingleChannelColorMap> map;
        CComPtr<IViewColorScheme> part;
        // The table and the view's part are both fetched before anything is changed. A view whose
        // table the library does not know therefore keeps its channel, visibility and map, and the
        // loop goes on with the next view.
        if (library->FindItemByName(CComBSTR(name.c_str()), &found) != S_OK || found < 0 ||
            FAILED(library->get_Item(found, &map)) || !map ||
            FAILED(single->GetViewColorScheme(v, -1, &part)) || !part)
            continue;
        part->put_Channel(Int(fields, at, 0));
        part->put_Visible(Int(fields, at + 1, 1) ? TRUE : FALSE);
        part->put_Map(map);
        // Grey-scale is left out here because the property remembers the last table that was not
        // grey.
        if (name != "grey-scale")
            single->put_LastSelectedNonGreyColorMap(CComBSTR(name.c_str()));
    }
}

// Lookup-table lines of the library's named tables: "lib\tlut\t<name>\t<colour>\t<n>" and n points.
void AppendLookupTableLibrary(CString& text, const CString& p)
{
    auto library = Make<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    LONG count = 0;
    if (!library || FAILED(library->get_Count(&count)))
        return;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<ISingleChannelColorMap> map;
        if (FAILED(library->get_Item(i, &map)) || !map)
            continue;
        const std::string name = NameOf(map.p);
        tagLutDescriptor lut{};
        if (name.empty() || FAILED(map->get_LutDescriptor(&lut)))
            continue;
        const struct {
            const char* colour;
            LONG count;
            tagLutPoint* points;
        } colours[] = {{"red", lut.redCount, lut.redPoints},
                       {"green", lut.greenCount, lut.greenPoints},
                       {"blue", lut.blueCount, lut.bluePoints}};
        // The three lines of a table must stay together in the order red, green, blue:
        // ReadLookupTableLibrary takes a table only from three such lines in a row.
        for (const auto& c : colours) {
            std::string line = lw::Format("%s\tcolor\tlib\tlut\t%s\t%s\t%d", static_cast<LPCTSTR>(p),
                                          name.c_str(), c.colour, static_cast<int>(c.points ? c.count : 0));
            // A colour without a point array has written a count of 0 above and adds no points, so
            // the count and the fields still agree.
            for (LONG k = 0; c.points && k < c.count; ++k)
                line += lw::Format("\t%d\t%d", c.points[k].lutIndex, c.points[k].lutValue);
            text += (line + "\n").c_str();
        }
        ::CoTaskMemFree(lut.redPoints);
        ::CoTaskMemFree(lut.greenPoints);
        ::CoTaskMemFree(lut.bluePoints);
    }
}

// One colour's point list of a lookup-table line: n (at most 256) and exactly 2n numbers.
bool LutPoints(const std::vector<std::string>& fields, std::vector<tagLutPoint>& points)
{
    double n = 0.0;
    // The fields are name, colour, n and then n pairs, so n = 2 needs exactly 7 fields. The range
    // and whole-number tests come before the cast to size_t, which makes the cast well defined and
    // limits the memory asked for.
    if (fields.size() < 3 || !Number(fields[2], n) || n < 0 || n > 256 || n != std::floor(n) ||
        fields.size() != 3 + 2 * static_cast<size_t>(n))
        return false;
    points.resize(static_cast<size_t>(n));
    for (size_t k = 0; k < points.size(); ++k) {
        double index = 0.0, value = 0.0;
        if (!Number(fields[3 + 2 * k], index) || !Number(fields[4 + 2 * k], value))
            return false;
        // Bytes: the values wrap.
        points[k].lutIndex = static_cast<BYTE>(static_cast<long long>(index));
        points[k].lutValue = static_cast<BYTE>(static_cast<long long>(value));
    }
    return true;
}

// Tables the library lacks join it when their three point lists are valid.
void ReadLookupTableLibrary(std::string_view text, const CString& p)
{
    const auto lines = LinesStartingWith(text, std::string(p) + "\tcolor\tlib\tlut");
    if (lines.empty())
        return;
    auto library = Make<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    if (!library)
        return;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& first = lines[i];
        if (first.size() < 2 || first[0].empty() || first[1] != "red")
            continue;
        LONG found = -1;
        // A table the library already holds under this name is kept as it is; the one in the file
        // does not replace it.
        if (library->FindItemByName(CComBSTR(first[0].c_str()), &found) == S_OK && found >= 0)
            continue;
        std::vector<tagLutPoint> lists[3];
        static const char* const colours[] = {"red", "green", "blue"};
        bool valid = true;
        for (size_t c = 0; c < 3 && valid; ++c) {
            const size_t at = i + c;
            // The red line at i and the next two must carry the same name and the colours in this
            // order. The point lists are parsed last, once the line is known to exist and to
            // belong to the table.
            valid = at < lines.size() && lines[at].size() >= 2 && lines[at][0] == first[0] &&
                    lines[at][1] == colours[c] && LutPoints(lines[at], lists[c]);
        }
        // Only the red line is passed over here, so the search goes on with the line right after
        // it and can still find a complete table there.
        if (!valid)
            continue;
        auto map = Make<ISingleChannelColorMap>(CLSID_SingleChannelColorMap);
        if (!map)
            return;
        // The descriptor only points into the three vectors, which stay alive and unchanged until
        // put_LutDescriptor has returned. Their memory belongs to the vectors and must not be
        // released with CoTaskMemFree.
        tagLutDescriptor lut{static_cast<LONG>(lists[0].size()), lists[0].data(),
                             static_cast<LONG>(lists[1].size()), lists[1].data(),
                             static_cast<LONG>(lists[2].size()), lists[2].data()};
        map->put_Name(CComBSTR(first[0].c_str()));
        // The map refuses lists it cannot interpolate (an empty one).
        if (SUCCEEDED(map->put_LutDescriptor(&lut)))
            library->AddItem(map);
        // Skips the green and blue lines just used; the loop's own step passes the red one.
        i += 2;
    }
}

// Old colour-map library lines "lib\trgb\t<name>\t<colour>\t<invert>": maps the library lacks.
void ReadColourMapLibrary(std::string_view text, const CString& p)
{
    const auto lines = LinesStartingWith(text, std::string(p) + "\tcolor\tlib\trgb");
    if (lines.empty())
        return;
    auto library = MultiChannelLibrary();
    if (!library)
        return;
    for (const auto& fields : lines) {
        if (fields.empty() || fields[0].empty())
            continue;
        LONG found = -1;
        if (library->FindItemByName(CComBSTR(fields[0].c_str()), &found) == S_OK && found >= 0)
            continue;
        auto map = Make<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
        if (!map)
            return;
        // These older lines hold the colour as a decimal number, so red is 255, unlike the
        // hexadecimal "rgb=" fields of the set lines. A missing colour or invert field counts as
        // 0.
        map->put_Color(static_cast<COLORREF>(Int(fields, 1, 0)));
        map->put_InvertOverload(Int(fields, 2, 0));
        map->put_Name(CComBSTR(fields[0].c_str()));
        library->AddItem(map);
    }
}

// The multi-channel library's map of that name, the library's first map when it has none.
CComPtr<IMultiChannelColorMap> LibraryColourMap(IMultiChannelColorMapLibrary* library,
                                                const std::string& name, bool orFirst)
{
    CComPtr<IMultiChannelColorMap> map;
    LONG found = -1;
    if (library->FindItemByName(CComBSTR(name.c_str()), &found) != S_OK || found < 0) {
        // With orFirst an unknown name falls back to item 0; without it the result is null, which
        // ends the reading in ReadOldestMultiColourForm.
        if (!orFirst)
            return map;
        found = 0;
    }
    if (FAILED(library->get_Item(found, &map)))
        map.Release();
    return map;
}

// Decimal numbers of a line as bytes, separated by anything else.
std::vector<int> LineBytes(std::string_view line)
{
    std::vector<int> bytes;
    for (size_t at = 0; at < line.size();) {
        if (line[at] < '0' || line[at] > '9') {
            ++at;
            continue;
        }
        long long value = 0;
        // The remainder is taken at every digit, so a long run of digits cannot overflow. The
        // value wraps like a byte: "256" goes 2, 25, 0. A minus sign is a separator, so "-1" reads
        // as 1.
        for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at)
            value = (value * 10 + (line[at] - '0')) % 256;
        bytes.push_back(static_cast<int>(value));
    }
    return bytes;
}

// The lines that follow the first line that starts with key (up to count of them).
std::vector<std::string_view> LinesAfterKey(std::string_view text, const std::string& key, size_t count)
{
    std::vector<std::string_view> out;
    const std::string start = key + "\t";
    bool found = false;
    for (size_t at = 0; at < text.size() && out.size() < count;) {
        size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        // Once the key line is found, the next lines are taken whatever they start with, since the
        // old visibility lines carry no key. A set line is not accepted as the key line. The
        // results are views into text, which must outlive them.
        if (found)
            out.push_back(line);
        else if (line.substr(0, start.size()) == start && line.find("\tset\t") == std::string_view::npos)
            found = true;
        at = end + 1;
    }
    return out;
}

// The older visibility and map forms after "mode\trgb\t<active set>": "n"/"g" with two
// hexadecimal flag texts, or a map count, the maps' names and one line of view bytes per channel.
void ReadOldMultiColourForms(std::string_view text, const CString& p, const std::vector<std::string>& fields,
                             IMultiColorScheme* multi, LONG channels, LONG views)
{
    // In this form only the second flag text, field 3, is used; field 2 is passed over.
    if (fields.size() >= 4 && (fields[1] == "n" || fields[1] == "g")) {
        const std::vector<bool> flags = HexFlags(fields[3], static_cast<size_t>(channels * views));
        for (size_t i = 0; i < flags.size(); ++i)
            multi->put_Visible(static_cast<LONG>(i % views), static_cast<LONG>(i / views),
                               flags[i] ? TRUE : FALSE);
        return;
    }
    const int n = Int(fields, 1, -1);
    if (n < 0)
        return;
    auto library = MultiChannelLibrary();
    CComPtr<IMultiChannelColorMapCollection> maps;
    if (library && SUCCEEDED(multi->get_Maps(&maps)) && maps) {
        for (int k = 0; k < n && 2 + static_cast<size_t>(k) < fields.size(); ++k) {
            // An unknown name takes the library's first map instead of being skipped, so the maps
            // after it keep their positions.
            auto map = LibraryColourMap(library, fields[2 + static_cast<size_t>(k)], true);
            LONG count = 0;
            maps->get_Count(&count);
            if (!map)
                break;
            // Positions the scheme already has are replaced and further ones are appended, because
            // put_Item needs an existing item.
            if (k < count)
                maps->put_Item(k, map);
            else
                maps->AddItem(map);
        }
    }
    const auto lines =
        LinesAfterKey(text, std::string(p) + "\tcolor\tmode\trgb", static_cast<size_t>(channels));
    // One line per channel with a byte per view. Only a byte of 0 hides the view; a view without a
    // byte is shown, and channels without a line keep their visibility.
    for (LONG c = 0; c < channels && static_cast<size_t>(c) < lines.size(); ++c) {
        const std::vector<int> bytes = LineBytes(lines[static_cast<size_t>(c)]);
        for (LONG v = 0; v < views; ++v)
            multi->put_Visible(
                v, c,
                static_cast<size_t>(v) < bytes.size() && bytes[static_cast<size_t>(v)] == 0 ? FALSE : TRUE);
    }
}

// The oldest form "0\trgb\t<share>" then per channel a map name and a visibility byte per view; a
// name the library does not hold ends it. False without that line.
bool ReadOldestMultiColourForm(std::string_view text, const CString& p, IMultiColorScheme* multi,
                               LONG channels, LONG views)
{
    const auto lines = LinesStartingWith(text, std::string(p) + "\tcolor\t0\trgb");
    if (lines.empty())
        return false;
    const auto& fields = lines.front();
    auto library = MultiChannelLibrary();
    CComPtr<IMultiChannelColorMapCollection> maps;
    // The line exists, so the answer is true even when the maps cannot be reached. False would
    // make SetColorLines remove the scheme.
    if (!library || FAILED(multi->get_Maps(&maps)) || !maps)
        return true;
    // Field 0 is the share value and is not used. The position runs on across the channels: with 2
    // views, channel 0 has its name in field 1 and its visibility in 2 and 3, and channel 1 starts
    // at field 4.
    size_t at = 1;
    for (LONG c = 0; c < channels && at < fields.size(); ++c) {
        auto map = LibraryColourMap(library, fields[at++], false);
        if (!map)
            break;
        LONG count = 0;
        maps->get_Count(&count);
        if (c < count)
            maps->put_Item(c, map);
        else
            maps->AddItem(map);
        for (LONG v = 0; v < views && at < fields.size(); ++v, ++at)
            multi->put_Visible(v, c, Int(fields, at, 1) ? TRUE : FALSE);
    }
    return true;
}

} // namespace

// Gives the true-colour scheme one map per channel of the document's axis 1, adding the scheme
// when the collection has none. The maps come from the document's axis data, not from the file's
// colour lines, which is why GetColorLines writes none for them.
void lw::SetTrueColorMaps(CLumwiseDoc* doc, IColorSchemeCollection* schemes)
{
    if (!doc || !schemes)
        return;
    auto scheme = As<ITrueColorScheme>(FindScheme(schemes, IID_ITrueColorScheme));
    if (!scheme) {
        scheme = Make<ITrueColorScheme>(CLSID_TrueColorScheme);
        if (!scheme)
            return;
        schemes->AddItem(scheme);
    }
    CComPtr<ITrueChannelColorMapCollection> maps;
    if (FAILED(scheme->get_Maps(&maps)) || !maps)
        return;
    const int channels = std::max(doc->m_aSize[1], 1);
    for (int i = 0; i < channels; ++i) {
        auto map = Make<ITrueChannelColorMap>(CLSID_TrueChannelColorMap);
        if (!map)
            return;
        // A channel's own position is used when there is one. Otherwise the axis is divided
        // evenly, with the scale as its full extent: origin 400, scale 300 and 3 channels give
        // 400, 500 and 600.
        const double wavelength = i < doc->m_aPosition[1].GetSize()
                                      ? double(doc->m_aPosition[1][i])
                                      : doc->m_dOrigin[1] + i * doc->m_dScale[1] / channels;
        // The channel's own width comes first, then the axis's common width when it is positive,
        // and 1.0 otherwise.
        const double width = i < doc->m_aSampleWidth[1].GetSize() ? double(doc->m_aSampleWidth[1][i])
                             : doc->m_dSampleWidth[1] > 0         ? doc->m_dSampleWidth[1]
                                                                  : 1.0;
        map->put_Wavelength(wavelength);
        map->put_Width(width);
        map->put_Name(CComBSTR(lw::Format("%d nm", static_cast<int>(std::floor(wavelength + 0.5))).c_str()));
        LONG count = 0;
        maps->get_Count(&count);
        if (i < count)
            maps->put_Item(i, map);
        else
            maps->AddItem(map);
    }
}

void CSaveFormat::GetColorLines(CLumwiseDoc* doc, CString& text, const char* prefix)
{
    IColorSchemeCollection* schemes = doc ? doc->m_pColorSchemes : nullptr;
    if (!schemes)
        return;
    const CString p(prefix ? prefix : "");
    LONG count = 0, channels = 0, views = 0;
    schemes->get_Count(&count);
    schemes->get_ChannelCount(&channels);
    schemes->get_ViewCount(&views);
    std::vector<CComPtr<IColorScheme>> items(static_cast<size_t>(std::max<LONG>(count, 0)));
    CString line = p + "\tcolor\tschemes";
    for (LONG i = 0; i < count; ++i) {
        // An item that cannot be read still adds an empty field, because the view lines at the end
        // store positions in this list.
        schemes->get_Item(i, &items[static_cast<size_t>(i)]);
        BSTR id = nullptr;
        if (items[static_cast<size_t>(i)])
            items[static_cast<size_t>(i)]->get_Identifier(&id);
        line += CString("\t") + Text(id).c_str();
        SysFreeString(id);
    }
    text += line + "\n";
    AppendLookupTableLibrary(text, p);

    ColorSchemeShareOptions shareActive = NoShareColorScheme, shareStretch = NoShareColorScheme;
    VARIANT_BOOL overload = VARIANT_FALSE, dark = VARIANT_FALSE;
    schemes->get_ShareActiveScheme(&shareActive);
    schemes->get_ShareChannelStretch(&shareStretch);
    schemes->get_OverloadIndicator(&overload);
    schemes->get_DarkLevelIndicator(&dark);
    // The reader takes these seven fields by position and does not use the third, the number of
    // schemes. The two indicators are written as -1 or 0, the values of VARIANT_TRUE and
    // VARIANT_FALSE.
    text +=
        Fmt("%s\tcolor\tcount\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", static_cast<LPCTSTR>(p),
            static_cast<int>(channels), static_cast<int>(views), static_cast<int>(count),
            static_cast<int>(shareActive), static_cast<int>(shareStretch), overload ? -1 : 0, dark ? -1 : 0);

    line = p + "\tcolor\tdoc\tscale";
    if (IChannelStretchCollection* stretches = doc->m_pStretches) {
        // The stretches are brought to the schemes' channel count first, so that there is an item
        // to fetch for every channel.
        stretches->put_Count(channels);
        for (LONG c = 0; c < channels; ++c) {
            CComPtr<IChannelStretch> stretch;
            if (FAILED(stretches->get_Item(c, &stretch)) || !stretch)
                continue;
            double darkLevel = 0.0, saturation = 255.0, gamma = 1.0;
            stretch->get_DarkLevel(&darkLevel);
            stretch->get_Saturation(&saturation);
            stretch->get_Gamma(&gamma);
            // Five numbers per channel: the document's two limits, repeated for every channel,
            // then dark level, saturation and gamma. SetColorLines steps through them in fives.
            for (double v : {doc->m_dLimitMin, doc->m_dLimitMax, darkLevel, saturation, gamma})
                line += "\t" + lw::ExactNumber(v);
        }
    }
    // Without stretches the line is only its key. It has no tab after it, so LinesStartingWith
    // does not find it and the reader leaves the document's stretches alone.
    text += line + "\n";

    for (LONG i = 0; i < count; ++i) {
        IColorScheme* scheme = items[static_cast<size_t>(i)];
        // The multi-colour lines carry no scheme index, while the lookup-table line needs i for
        // its key. A scheme that is neither kind, or a null item, writes nothing here.
        if (auto multi = As<IMultiColorScheme>(scheme))
            AppendMultiColourLines(text, p, multi, channels, views);
        else if (auto single = As<ISingleColorScheme>(scheme))
            AppendLookupTableLine(text, p, single, i, views);
    }

    // Each view's own choice, not the shared one.
    schemes->put_ShareActiveScheme(NoShareColorScheme);
    line = p + "\tcolor\tview\tactive";
    for (LONG v = 0; v < views; ++v) {
        LONG active = 0;
        schemes->get_ActiveColorSchemeIndex(v, &active);
        line += Fmt("\t%d", static_cast<int>(active));
    }
    // Puts back the sharing that was switched off to read the views one by one, so writing the
    // lines leaves the option as it was.
    schemes->put_ShareActiveScheme(shareActive);
    text += line + "\n";
}

bool CSaveFormat::SetColorLines(CLumwiseDoc* doc, const CString& lines, const char* prefix)
{
    if (!doc)
        return false;
    const std::string_view text = lw::InfoText(lines);
    const CString p(prefix ? prefix : "");
    // Tested before anything is changed: a text without this line leaves the document and the
    // libraries untouched.
    const auto schemeLines = LinesStartingWith(text, std::string(p) + "\tcolor\tschemes");
    if (schemeLines.empty())
        return false;
    std::vector<std::string> ids = schemeLines.front();
    // Older files wrote the identifiers as one text in this order.
    if (ids == std::vector<std::string>{"lut", "rgb", "true"})
        ids = {"rgb", "lut", "true"};
    if (ids.size() > 4)
        ids.resize(4);

    // Both libraries are filled before the schemes are read, since the scheme lines name their
    // maps and tables and look them up there.
    ReadColourMapLibrary(text, p);
    ReadLookupTableLibrary(text, p);

    CComPtr<IColorSchemeCollection> schemes = doc->m_pColorSchemes;
    if (!schemes) {
        auto library = Make<IColorSchemeLibrary>(CLSID_ColorSchemeLibrary);
        if (!library || FAILED(library->GetDefaultColorSchemeCollection(&schemes)) || !schemes)
            return false;
    }
    lw::SetTrueColorMaps(doc, schemes);
    const auto counts = LinesStartingWith(text, std::string(p) + "\tcolor\tcount");
    // The collection is still given to the document when the counts are missing or short, with the
    // true-colour maps set and everything else as it was. The two indicator fields at the end are
    // optional and tested on their own.
    if (counts.empty() || counts.front().size() < 5) {
        doc->put_ColorSchemes(schemes);
        return true;
    }
    const auto& c = counts.front();
    const LONG channels = std::clamp(Int(c, 0, 1), 1, 4096);
    const LONG views = std::clamp(Int(c, 1, 1), 1, 4096);
    // The counts go in before the visibility, view and active-scheme values, which are addressed
    // by channel and view.
    schemes->put_ChannelCount(channels);
    schemes->put_ViewCount(views);
    schemes->put_ShareActiveScheme(static_cast<ColorSchemeShareOptions>(std::clamp(Int(c, 3, 0), 0, 2)));
    schemes->put_ShareChannelStretch(static_cast<ColorSchemeShareOptions>(std::clamp(Int(c, 4, 0), 0, 2)));
    if (c.size() > 5)
        schemes->put_OverloadIndicator(Int(c, 5, 0) ? VARIANT_TRUE : VARIANT_FALSE);
    if (c.size() > 6)
        schemes->put_DarkLevelIndicator(Int(c, 6, 0) ? VARIANT_TRUE : VARIANT_FALSE);

    const auto scales = LinesStartingWith(text, std::string(p) + "\tcolor\tdoc\tscale");
    if (!scales.empty() && doc->m_pStretches) {
        const auto& s = scales.front();
        double low = 0.0, high = 0.0;
        GetLimits(doc, low, high);
        // A channel is read only when all five of its numbers are there; channel 1 uses fields 5
        // to 9. A field that is no number ends the loop, and the channels before it keep what was
        // read.
        for (LONG ch = 0; ch < channels && 5 * static_cast<size_t>(ch) + 4 < s.size(); ++ch) {
            double v[5];
            bool all = true;
            for (size_t k = 0; k < 5; ++k)
                all = all && Number(s[5 * static_cast<size_t>(ch) + k], v[k]);
            if (!all)
                break;
            doc->m_pStretches->put_Count(ch + 1);
            CComPtr<IChannelStretch> stretch;
            if (FAILED(doc->m_pStretches->get_Item(ch, &stretch)) || !stretch)
                continue;
            // Each channel sets the document's limits again, so the last one read decides. They
            // are held within the range GetLimits gave.
            doc->m_dLimitMin = std::clamp(v[0], low, high);
            doc->m_dLimitMax = std::clamp(v[1], low, high);
            stretch->put_DarkLevel(v[2]);
            stretch->put_Saturation(v[3]);
            stretch->put_Gamma(v[4]);
        }
    }

    // Set lines alone do not count as a description of the scheme; a mode line with the active set
    // and the visibility is needed.
    bool multiLine = false;
    for (const auto& fields : LinesStartingWith(text, std::string(p) + "\tcolor\tmode\trgb"))
        multiLine = multiLine || (!fields.empty() && fields[0] != "set");
    if (auto multi = As<IMultiColorScheme>(FindScheme(schemes, IID_IMultiColorScheme))) {
        if (multiLine) {
            ReadMultiColourLines(text, p, multi, channels, views);
        } else if (ReadOldestMultiColourForm(text, p, multi, channels, views)) {
            // The file describes the scheme: it stays.
        } else {
            // Neither form is in the text, so the file was written without a multi-colour scheme,
            // and the scheme is taken out of the collection to match.
            LONG index = -1;
            if (SUCCEEDED(schemes->ColorSchemeIndex(multi, &index)) && index >= 0)
                schemes->RemoveItem(index);
        }
    }
    if (auto single = As<ISingleColorScheme>(FindScheme(schemes, IID_ISingleColorScheme))) {
        // Its index after a removed multi-colour scheme is the one a document without one wrote.
        LONG index = -1;
        if (SUCCEEDED(schemes->ColorSchemeIndex(single, &index)) && index >= 0)
            ReadLookupTableLine(text, p, single, index, views);
    }
    const auto active = LinesStartingWith(text, std::string(p) + "\tcolor\tview\tactive");
    if (!active.empty()) {
        ColorSchemeShareOptions share = NoShareColorScheme;
        schemes->get_ShareActiveScheme(&share);
        // Sharing is switched off so that each view can be given its own scheme, and the option
        // read from the file is put back after the loop.
        schemes->put_ShareActiveScheme(NoShareColorScheme);
        for (LONG v = 0; v < views; ++v) {
            const int number = Int(active.front(), static_cast<size_t>(v), -1);
            if (number < 0)
                break;
            LONG found = 0;
            // The number is a position in the file's list and has to be translated through the
            // identifier, since the collection may be ordered otherwise. With "rgb", "lut", "true"
            // in the file, 1 means "lut"; if the multi-colour scheme was removed and "lut" now
            // comes first, 0 is stored. An unknown scheme also gives 0.
            if (number >= static_cast<int>(ids.size()) ||
                schemes->FindColorSchemeById(CComBSTR(ids[static_cast<size_t>(number)].c_str()), &found) !=
                    S_OK ||
                found < 0)
                found = 0;
            schemes->put_ActiveColorSchemeIndex(v, found);
        }
        schemes->put_ShareActiveScheme(share);
    }
    // The document gets the collection last, when the values above are all in place.
    doc->put_ColorSchemes(schemes);
    return true;
}

namespace
{

// The document's view lines take their colours from here, and its save options go through here.
const bool g_docUpperHooksInstalled = [] {
    // The lambda runs while the program's static objects are initialised, and the constant exists
    // only to make that happen. Only the three members set here are filled; the others keep their
    // defaults.
    lw::DocUpperHooks hooks;
    hooks.getColorLines = &CSaveFormat::GetColorLines;
    hooks.setColorLines = &CSaveFormat::SetColorLines;
    // CSaveOptions has a virtual destructor, so deleting through the base pointer also destroys
    // the options of a derived format correctly.
    hooks.deleteSaveOptions = [](CSaveOptions* options) { delete options; };
    lw::AddDocUpperHooks(hooks, "Lumcore/src/formats/SaveFormatViews.cpp");
    return true;
}();

} // namespace
