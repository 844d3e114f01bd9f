#pragma once
// Gives the process profile's choice back (application name, registry key, profile name) when the
// object goes or Restore() is called: a test that points the profile elsewhere leaves the next test
// the profile it found. A profile that followed the application's name follows it again.

#include "win32/appprofile.h"

#include <string>

namespace lw::test
{

class KeptProfileChoice
{
  public:
    KeptProfileChoice()
        : m_app(TheAppProfile().AppName()), m_key(TheAppProfile().RegistryKey()),
          m_name(TheAppProfile().ProfileName()),
          m_followsApp(m_name == (m_key.empty() ? m_app + ".ini" : m_app))
    {
    }
    ~KeptProfileChoice() { Restore(); }
    KeptProfileChoice(const KeptProfileChoice&) = delete;
    KeptProfileChoice& operator=(const KeptProfileChoice&) = delete;

    void Restore() const
    {
        AppProfile& profile = TheAppProfile();
        profile.SetRegistryKey(m_key.empty() ? nullptr : m_key.c_str());
        profile.SetAppName(m_app.c_str());
        profile.SetProfileName(m_followsApp ? nullptr : m_name.c_str());
    }

  private:
    std::string m_app, m_key, m_name;
    bool m_followsApp;
};

} // namespace lw::test
