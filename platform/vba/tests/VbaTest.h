#pragma once
// Fixtures of the macro engine's tests: an engine on an initialised thread, a small collection of
// test objects, and runs of small programs.

#include "TestItems.h"

#include "vba/engine.h"

#include "com/combstr.h"
#include "com/comvariant.h"
#include "com/objbase.h"

#include <gtest/gtest.h>

#include <string>

class VbaTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        engine = std::make_unique<lw::vba::Engine>();
        engine->AddTypeLibrary(TestLibrary());
        engine->SetDebugPrintHook([this](const std::string& line) { printed += line + "|"; });
    }
    void TearDown() override
    {
        engine.reset();
        CoUninitialize();
    }

    // A collection "Items" of three objects named a, b, c.
    IDispatch* MakeItems() { return MakeTestItems({u"a", u"b", u"c"}); }

    // Runs Function Main of a module holding text; the result as CStr gives it, or "Error <n>: <text>
    // @<line>" for an error.
    std::string Result(const std::string& text)
    {
        lw::vba::Project& project = engine->DefaultProject();
        project.RemoveModule("Test");
        project.AddModule("Test", text);
        lw::vba::Error error;
        CComVariant result;
        HRESULT hr = engine->Run("Test.Main", &error, {}, &result);
        if (FAILED(hr))
            return "Error " + std::to_string(error.number) + ": " + error.text + " @" +
                   std::to_string(error.line);
        return lw::vba::VariantToText(result);
    }

    std::unique_ptr<lw::vba::Engine> engine;
    std::string printed;
};
