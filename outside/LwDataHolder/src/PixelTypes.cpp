/*
 * Turns pixel type codes and sets of accepted types into words, and builds from them the exception
 * thrown when code meets a pixel type it cannot handle.
 */
#include "PixelTypes.h"

namespace lw
{

IMPLEMENT_DYNAMIC(CPixelTypeException, CException)

const char* PixelTypeName(int code)
{
    // Must keep the order of the codes from ptBoolean to ptComplex, since the code less ptBoolean
    // is the index.
    static const char* const names[] = {"boolean",    "byte", "char",  "word",   "short",
                                        "doubleword", "long", "float", "double", "complex"};
    if (code < ptBoolean || code > ptComplex)
        return "unknown";
    return names[code - ptBoolean];
}

const char* PixelTypesName(PixelTypes set)
{
    switch (set) {
    case PixelTypes::All:
        return "one of byte to double";
    case PixelTypes::Integer:
        return "an integer type";
    case PixelTypes::Unsigned:
        return "an unsigned integer type";
    case PixelTypes::Real:
        return "a real type";
    }
    return "no type";
}

CPixelTypeException::CPixelTypeException(int code, PixelTypes set) : m_nCode(code), m_set(set)
{
    // Formatted once here; GetErrorMessage only copies it out.
    m_strMessage.Format("Pixel type %d (%s) is not supported here; expected %s.", code, PixelTypeName(code),
                        PixelTypesName(set));
}

CPixelTypeException::~CPixelTypeException() = default;

BOOL CPixelTypeException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    return CopyMessage(m_strMessage, lpszError, nMaxError);
}

void ThrowUnsupportedPixelType(int code, PixelTypes set)
{
    // Thrown as a pointer in the MFC manner: handlers catch a pointer and call Delete on it.
    throw new CPixelTypeException(code, set);
}

} // namespace lw
