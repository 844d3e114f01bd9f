/*
 * Checks colour maps, their collections and libraries, their icons and the reading of lut files
 * against expected tables, names and result codes. The tests create objects by class id and work
 * through their COM interfaces, with small helpers that read a name, a table or an icon's pixels.
 * Tables are read through the pointer that get_Lut hands out, without freeing it and while the map
 * is still held. The file tests write their input first and then either parse it directly,
 * collecting the results in two globals, or create a library that picks it up.
 */
#include "TempDir.h"
#include "TintsetTest.h"

#include "com/objbase.h"
#include "gdi/bitmap.h"
#include "gdi/dc.h"
#include "gdi/icon.h"
#include "mfc/controls.h"
#include "mfc/windlg.h"
#include "win32/module.h"

#include <cstdlib>
#include <filesystem>

using namespace tintset_test;

namespace
{

using MapTest = TintsetTest;

// A name that was not set reads as an empty string, so a comparison fails with a readable message
// instead of using a null pointer.
std::string Name(IChannelColorMap* map)
{
    CComBSTR name;
    map->get_Name(&name);
    return lw::NarrowText(name ? name.m_str : u"");
}

TEST_F(MapTest, MultiChannelMapColoursAndTable)
{
    CComPtr<IMultiChannelColorMap> map = Create<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
    COLORREF c = 0;
    map->get_Color(&c);
    EXPECT_EQ(0x0000FFu, c);
    EXPECT_EQ("red", Name(map));
    RGBQUAD* lut = nullptr;
    map->get_Lut(&lut);
    EXPECT_EQ(127, lut[128].rgbRed);
    EXPECT_EQ(0, lut[128].rgbGreen);
    // Entry 256 lies beyond the 256 levels; put_InvertOverload changes it further down.
    EXPECT_EQ(255, lut[256].rgbRed);

    // Hue, saturation and brightness to colour (the conversions' table).
    struct Case {
        // A COLORREF holds blue in its high byte and red in its low one, while the name puts red
        // first. That is why hue 160, blue, is 0x7F0000 as a colour and #00007F as a name.
        LONG hue, saturation, brightness;
        COLORREF colour;
        const char* name;
    } cases[] = {
        {80, 240, 120, 0x007F00, "#007F00"},
        {160, 240, 120, 0x7F0000, "#00007F"},
        {40, 240, 120, 0x007F7F, "#7F7F00"},
        {0, 0, 120, 0x7F7F7F, "#7F7F7F"},
    };
    for (const Case& k : cases) {
        map->put_Hue(k.hue);
        map->put_Saturation(k.saturation);
        map->put_Brightness(240); // limited to 120
        map->get_Color(&c);
        EXPECT_EQ(k.colour, c) << k.hue;
        EXPECT_EQ(k.name, Name(map));
    }
    // The hue is limited to 239, not wrapped round to 60.
    map->put_Hue(300);
    LONG hue = 0;
    map->get_Hue(&hue);
    EXPECT_EQ(239, hue);

    // Each sixth of the hue circle is 40 units, so green at 128 of 255 between red and yellow
    // gives 128 * 40 / 255 = 20. The brightness of 240 shows that put_Color is not held to the
    // limit of 120 that applies to put_Brightness.
    map->put_Color(0x000080FF); // red 255, green 128
    LONG s = 0, b = 0;
    map->get_Hue(&hue);
    map->get_Saturation(&s);
    map->get_Brightness(&b);
    EXPECT_EQ(20, hue);
    EXPECT_EQ(240, s);
    EXPECT_EQ(240, b);
    EXPECT_EQ("#FF8000", Name(map));

    map->put_Color(0x0000FF);
    // With the overload inverted, entry 256 shows the complement of the map's colour: cyan for
    // red.
    map->put_InvertOverload(1);
    map->get_Lut(&lut);
    EXPECT_EQ(0, lut[256].rgbRed);
    EXPECT_EQ(255, lut[256].rgbGreen);
    EXPECT_EQ(255, lut[256].rgbBlue);
}

TEST_F(MapTest, MapCollectionCountBordersAndChannels)
{
    CComPtr<IMultiChannelColorMapCollection> maps =
        Create<IMultiChannelColorMapCollection>(CLSID_MultiChannelColorMapCollection);
    // The default borders divide the range evenly, so the first lies at 1/3 for three maps and at
    // 1/2 for two.
    maps->put_Count(3);
    double border = 0;
    maps->get_MapBorder(0, &border);
    EXPECT_DOUBLE_EQ(1.0 / 3, border);
    maps->put_Count(2);
    LONG count = 0;
    maps->get_Count(&count);
    EXPECT_EQ(2, count);
    maps->get_MapBorder(0, &border);
    EXPECT_DOUBLE_EQ(0.5, border);
    CComPtr<IMultiChannelColorMap> third;
    // Lowering the count changes the borders but does not remove the item at index 2.
    EXPECT_EQ(S_OK, maps->get_Item(2, &third)); // the list keeps three

    double p = 0;
    // Ungrouped, the channels are spread evenly between the first and last map: channel 2 of 0..4
    // lies halfway, at 0.5, and map index 1 leads back to channel 4.
    maps->get_MapIndexFromChannel(2, 5, &p);
    EXPECT_DOUBLE_EQ(0.5, p);
    maps->get_ChannelFromMapIndex(1, 5, &p);
    EXPECT_DOUBLE_EQ(4, p);
    // Grouped, each channel belongs to one whole map: channel 2 to map 0 and channel 3 to map 1.
    // The way back from map 0 gives channel 1, so the two conversions are not exact inverses.
    maps->put_Group(1);
    maps->get_MapIndexFromChannel(2, 5, &p);
    EXPECT_EQ(0, p);
    maps->get_MapIndexFromChannel(3, 5, &p);
    EXPECT_EQ(1, p);
    maps->get_ChannelFromMapIndex(0, 5, &p);
    EXPECT_DOUBLE_EQ(1, p);

    // The border of the last map stays at 1: the call succeeds, but the value 0.7 is not taken. A
    // border of 1.5 is refused with E_FAIL.
    EXPECT_EQ(S_OK, maps->put_MapBorder(1, 0.7));
    maps->get_MapBorder(1, &border);
    EXPECT_EQ(1.0, border);
    EXPECT_EQ(E_FAIL, maps->put_MapBorder(0, 1.5));
}

TEST_F(MapTest, MultiChannelLibraryHoldsThePrimaries)
{
    CComPtr<IMultiChannelColorMapLibrary> lib =
        Create<IMultiChannelColorMapLibrary>(CLSID_MultiChannelColorMapLibrary);
    LONG index = -5;
    EXPECT_EQ(S_OK, lib->FindItemByName(CComBSTR("green"), &index));
    EXPECT_EQ(1, index);
    // The search distinguishes upper and lower case. A miss gives S_FALSE, which SUCCEEDED would
    // accept, so callers have to compare with S_OK or look for the index -1.
    EXPECT_EQ(S_FALSE, lib->FindItemByName(CComBSTR("Green"), &index));
    EXPECT_EQ(-1, index);
    CComPtr<IMultiChannelColorMap> blue;
    lib->get_Item(2, &blue);
    COLORREF c = 0;
    blue->get_Color(&c);
    EXPECT_EQ(0xFF0000u, c);
}

// Gives null if get_Lut leaves its result unwritten. The table is not the caller's to free.
RGBQUAD* TableOf(ISingleChannelColorMap* map)
{
    RGBQUAD* lut = nullptr;
    map->get_Lut(&lut);
    return lut;
}

TEST_F(MapTest, LutLibraryBuiltInMaps)
{
    CComPtr<ISingleChannelColorMapLibrary> lib =
        Create<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    CComPtr<ISingleChannelColorMap> grey, falseColor;
    lib->get_Item(0, &grey);
    lib->get_Item(1, &falseColor);
    EXPECT_EQ("grey-scale", Name(grey));
    EXPECT_EQ("false-color", Name(falseColor));
    const RGBQUAD* g = TableOf(grey);
    for (int k = 0; k < 256; ++k)
        ASSERT_TRUE(g[k].rgbRed == k && g[k].rgbGreen == k && g[k].rgbBlue == k) << k;
    EXPECT_EQ(255, g[256].rgbRed);

    const RGBQUAD* f = TableOf(falseColor);
    for (int k = 0; k <= 50; ++k)
        EXPECT_EQ(0, f[k].rgbRed) << k;
    // The exact value is 200 * (71 - 51) / (91 - 51) = 100.
    EXPECT_EQ(100, f[71].rgbRed); // halfway from (51, 0) to (91, 200)
    for (int k = 221; k < 255; ++k)
        EXPECT_TRUE(f[k].rgbRed >= 219 && f[k].rgbRed <= 255) << k;
    EXPECT_EQ(255, f[255].rgbRed);
    EXPECT_EQ(255, f[256].rgbRed);
    for (int k = 71; k <= 120; ++k)
        EXPECT_EQ(255, f[k].rgbGreen) << k;

    LONG index = 0;
    EXPECT_EQ(S_FALSE, lib->FindItemByName(CComBSTR("Grey-Scale"), &index));
    EXPECT_EQ(-1, index);
    // The copy is a different object with the same table, so finding it at index 0 shows that the
    // library compares contents and not identity.
    CComPtr<ISingleChannelColorMap> copy = Create<ISingleChannelColorMap>(CLSID_SingleChannelColorMap);
    copy->put_Lut(const_cast<RGBQUAD*>(g));
    EXPECT_EQ(S_OK, lib->FindItemByObject(copy, &index));
    EXPECT_EQ(0, index);
}

// Blue, green, red and the fourth byte of the icon's 16 x 16 pixels, top row first.
std::vector<BYTE> IconPixels(HICON icon)
{
    std::vector<BYTE> bits(16 * 16 * 4);
    ICONINFO info{};
    // A failure gives an empty vector, which the callers' size checks turn into a test failure.
    if (!GetIconInfo(icon, &info))
        return {};
    LONG got = GetBitmapBits(info.hbmColor, LONG(bits.size()), bits.data());
    // GetIconInfo creates both bitmaps for the caller, so they are deleted here even when reading
    // the bits came up short.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    if (got != LONG(bits.size()))
        return {};
    return bits;
}

TEST_F(MapTest, BuiltInMapsShowTheServersIcons)
{
    // The icons are resources of the module that contains DllGetClassObject, which need not be the
    // test program itself.
    HINSTANCE server = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&DllGetClassObject));
    ASSERT_NE(nullptr, server);
    CComPtr<ISingleChannelColorMapLibrary> lib =
        Create<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    for (LONG index : {0, 1}) {
        SCOPED_TRACE(index);
        CComPtr<ISingleChannelColorMap> map;
        lib->get_Item(index, &map);
        HICON icon = nullptr;
        ASSERT_EQ(S_OK, map->get_Icon(&icon));
        // The shared icon of the resource, not one drawn by the map.
        HANDLE resource = LoadImageA(server, MAKEINTRESOURCEA(236 + index), IMAGE_ICON, 16, 16, LR_SHARED);
        ASSERT_NE(nullptr, resource);
        // Loading the same resource again with LR_SHARED returns the same handle, so equal handles
        // prove that the map did not draw an icon.
        EXPECT_EQ(resource, icon);

        // Pixel j of every row is table entry 16 j, as in the icon a map draws from its table.
        const RGBQUAD* table = TableOf(map);
        std::vector<BYTE> pixels = IconPixels(icon);
        ASSERT_EQ(16u * 16 * 4, pixels.size());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const BYTE* p = &pixels[size_t(y * 16 + x) * 4];
                ASSERT_TRUE(p[0] == table[16 * x].rgbBlue && p[1] == table[16 * x].rgbGreen &&
                            p[2] == table[16 * x].rgbRed)
                    << x << "," << y;
            }
        // A map that gets the same table through put_Lut is not one of the library's, so it must
        // draw its own icon: another handle, but the same colours.
        CComPtr<ISingleChannelColorMap> drawn = Create<ISingleChannelColorMap>(CLSID_SingleChannelColorMap);
        drawn->put_Lut(const_cast<RGBQUAD*>(table));
        HICON own = nullptr;
        drawn->get_Icon(&own);
        EXPECT_NE(icon, own);
        std::vector<BYTE> ownPixels = IconPixels(own);
        ASSERT_EQ(pixels.size(), ownPixels.size());
        // Only blue, green and red are compared; the fourth byte may differ between the two icons.
        for (size_t i = 0; i < pixels.size(); i += 4)
            ASSERT_EQ(0, std::memcmp(&pixels[i], &ownPixels[i], 3)) << i / 4;
    }
}

TEST_F(MapTest, DescriptorInterpolation)
{
    CComPtr<ISingleChannelColorMap> map = Create<ISingleChannelColorMap>(CLSID_SingleChannelColorMap);
    // The third point lies behind the second. The entries up to 99 still follow the first two
    // points, and from 100 on the value is 200.
    tagLutPoint behind[] = {{0, 10}, {100, 10}, {50, 200}};
    // No point covers the entries below 20, so they take the value of the first point, 50.
    tagLutPoint late[] = {{20, 50}, {255, 50}};
    // A single point fills the whole table, including entry 256.
    tagLutPoint one[] = {{0, 7}};
    tagLutDescriptor d = {3, behind, 2, late, 1, one};
    ASSERT_EQ(S_OK, map->put_LutDescriptor(&d));
    const RGBQUAD* t = TableOf(map);
    EXPECT_EQ(10, t[99].rgbRed);
    for (int k = 100; k <= 256; ++k)
        ASSERT_EQ(200, t[k].rgbRed) << k; // the point behind only sets the start value
    for (int k = 0; k < 20; ++k)
        ASSERT_EQ(50, t[k].rgbGreen) << k;
    EXPECT_EQ(7, t[256].rgbBlue);

    // A channel without points makes the whole descriptor invalid. The unchanged counter matters
    // because it tells users of the map whether to rebuild what they derived from it.
    tagLutDescriptor empty = {0, behind, 2, late, 1, one};
    ULONG before = 0, after = 0;
    map->get_ChangeCounter(&before);
    EXPECT_EQ(E_INVALIDARG, map->put_LutDescriptor(&empty));
    map->get_ChangeCounter(&after);
    EXPECT_EQ(before, after);

    // A table put, read back as a descriptor: 257 points, the last at index 0.
    RGBQUAD table[257];
    // RGBQUAD is initialised in the order blue, green, red, so the channels get different ramps
    // and a mix-up between them would change the values.
    for (int k = 0; k < 257; ++k)
        table[k] = {BYTE(k / 2), BYTE(k / 3), BYTE(255 - k % 256), 0};
    map->put_Lut(table);
    tagLutDescriptor out = {};
    ASSERT_EQ(S_OK, map->get_LutDescriptor(&out));
    EXPECT_EQ(257, out.redCount);
    // The point's index holds values modulo 256, so the last entry, 256, reads back as 0.
    EXPECT_EQ(0, out.redPoints[256].lutIndex);
    // The three arrays are allocated for the caller, who frees each one separately.
    CoTaskMemFree(out.redPoints);
    CoTaskMemFree(out.greenPoints);
    CoTaskMemFree(out.bluePoints);
}

// The copied descriptors still hold the parser's pointers, which the tests do not follow. The red
// points are therefore copied into g_points, at the same position as the name in g_parsed.
std::vector<std::pair<std::string, tagLutDescriptor>> g_parsed;
std::vector<std::vector<tagLutPoint>> g_points;

// The globals are emptied first, so each call shows only its own file. The result is that of
// ParseLutFile, which the tests compare with the number of maps read.
int Parse(const std::string& path)
{
    g_parsed.clear();
    g_points.clear();
    return lw::ParseLutFile(path, [](const std::string& name, const tagLutDescriptor& d) {
        g_points.emplace_back(d.redPoints, d.redPoints + d.redCount);
        g_parsed.emplace_back(name, d);
        return true;
    });
}

TEST_F(MapTest, LutFileParsing)
{
    lw::test::TempDir dir;
    std::string path = dir.file("system.lut");
    // The first map mixes both kinds of line end, and blank lines follow it. The second has text
    // before the keyword, a doubled tab and trailing text, all of which are accepted. In the third
    // the capital in Green does not match, and reading ends there: the correct map after it is not
    // reported.
    lw::test::WriteFile(path, "lut\twarm\tred\t2\t0\t0\t255\t255\r\n"
                              "lut\twarm\tgreen\t2\t0\t0\t255\t128\n"
                              "lut\twarm\tblue\t1\t0\t0\n"
                              "\n   \n"
                              "x lut\tcold\t\tred\t2\t300\t-1\t10\t20\n"
                              "lut\tcold\tgreen\t1\t0\t0\n"
                              "lut\tcold\tblue\t1\t0\t0 trailing\n"
                              "lut\tbad\tred\t1\t0\t0\n"
                              "lut\tbad\tGreen\t1\t0\t0\n"
                              "lut\tbad\tblue\t1\t0\t0\n"
                              "lut\tlate\tred\t1\t0\t0\n"
                              "lut\tlate\tgreen\t1\t0\t0\n"
                              "lut\tlate\tblue\t1\t0\t0\n");
    ASSERT_EQ(2, Parse(path));
    EXPECT_EQ("warm", g_parsed[0].first);
    EXPECT_EQ("cold", g_parsed[1].first);
    ASSERT_EQ(2u, g_points[1].size());
    EXPECT_EQ(44, g_points[1][0].lutIndex);  // 300 modulo 256
    EXPECT_EQ(255, g_points[1][0].lutValue); // -1 modulo 256

    // No points, more than 256, a negative count, and a count of 2 with only one point given. The
    // green and blue lines added below are correct, so the red line alone causes the rejection.
    for (const char* bad : {"lut\tn\tred\t0\n", "lut\tn\tred\t257\t0\t0\n", "lut\tn\tred\t-3\t0\t0\n",
                            "lut\tn\tred\t2\t0\t0\n"}) {
        lw::test::WriteFile(path, std::string(bad) + "lut\tn\tgreen\t1\t0\t0\nlut\tn\tblue\t1\t0\t0\n");
        EXPECT_EQ(0, Parse(path)) << bad;
    }
    // A missing file looks the same as one without maps.
    EXPECT_EQ(0, Parse(dir.file("missing.lut")));
}

TEST_F(MapTest, LibraryReadsTheUsersLutFiles)
{
    // The variable must be set when this runs, because a std::string cannot be made from a null
    // pointer.
    std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/Varnok";
    std::filesystem::create_directories(folder);
    // Written before the library is created, so that the map is there when the library looks for
    // it.
    lw::test::WriteFile(folder + "/customlut.ini", "lut\twarm\tred\t2\t0\t0\t255\t255\n"
                                                   "lut\twarm\tgreen\t2\t0\t0\t255\t128\n"
                                                   "lut\twarm\tblue\t1\t0\t0\n");
    {
        CComPtr<ISingleChannelColorMapLibrary> lib =
            Create<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
        LONG count = 0, index = -1;
        lib->get_Count(&count);
        // The two built-in maps and the one from the file.
        EXPECT_EQ(3, count);
        EXPECT_EQ(S_OK, lib->FindItemByName(CComBSTR("warm"), &index));
        CComPtr<ISingleChannelColorMap> warm;
        lib->get_Item(index, &warm);
        // Green rises from 0 to 128 over 255 steps, so entry 128 is 128 * 128 / 255 = 64.25, cut
        // to 64.
        EXPECT_EQ(64, TableOf(warm)[128].rgbGreen);
    }
    // Removed so that libraries created by later tests hold only the built-in maps.
    std::filesystem::remove(folder + "/customlut.ini");
}

} // namespace
