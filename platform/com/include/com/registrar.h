#pragma once
// The registrar: runs a registrar script (a "REGISTRY" resource) against the registry store.
//
//   HKCR                                  roots: HKCR, HKCU, HKLM, HKU or their long names
//   {
//       NoRemove CLSID                    kept on unregistration; its sub-keys are still walked
//       {
//           ForceRemove {...} = s 'Text'  deleted (with all it holds) before it is written
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//       Delete Old.ProgID                 deleted on registration, left alone on unregistration
//   }
//
// Names and texts are whitespace-separated words or '...' with '' for a quote; values are s 'text'
// or d 'number' (decimal or 0x hex). %NAME% is replaced (the name compared without regard to case),
// %% is a percent sign; a replacement is always data, so its text cannot change the script's shape.
// The whole script is read before anything is written: a script with an error writes nothing.
//
// Unregistration removes what the script wrote and nothing else: a value only while it still holds
// the script's data, a key only once it holds nothing more; NoRemove keys and their default values
// always stay.
//
// THREAD-SAFETY: may be called from any thread (the registry store serialises the writes).

#include "com/export.h"
#include "com/hresult.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lw
{

using RegistrarReplacements = std::vector<std::pair<std::string, std::string>>;

// S_OK when every step succeeded. A script error gives DISP_E_EXCEPTION, the thread's error object
// and last error (ERROR_INVALID_DATA) set, and "line N: message" in *error when given; a registry
// failure gives HRESULT_FROM_WIN32 of its code (the keys written before it stay).
QZCOM_API HRESULT RunRegistrarScript(std::string_view script, const RegistrarReplacements& replacements,
                                     bool doRegister, std::string* error = nullptr);

} // namespace lw
