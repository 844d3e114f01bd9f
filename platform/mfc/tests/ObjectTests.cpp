/*
 * Checks runtime type information, exceptions and their macros, the dump context and the assert
 * handler. CShape and CCircle form a short chain below CObject that serves the type checks, object
 * creation by class and the dump. Exceptions travel by pointer: a plain catch block reads what it
 * needs and calls Delete last, whereas the TRY and CATCH macros delete for their handlers. The
 * dump test writes into a memory file and reads the text back from it.
 */
#include "mfc/CDumpContext.h"
#include "mfc/CException.h"
#include "mfc/CFile.h"
#include "mfc/CObject.h"
#include "mfc/debug.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

class CShape : public CObject
{
    // Provides type checks but no factory, so CreateObject on this class returns null.
    DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape
{
    // Adds a factory to the type information, which needs a default constructor.
    DECLARE_DYNCREATE(CCircle)
  public:
    // The value 3 proves that an object made through CreateObject really went through its
    // constructor.
    int m_radius = 3;
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

namespace
{

TEST(CObject, RuntimeClasses)
{
    CCircle circle;
    EXPECT_STREQ(circle.GetRuntimeClass()->m_lpszClassName, "CCircle");
    EXPECT_EQ(circle.GetRuntimeClass()->m_nObjectSize, static_cast<int>(sizeof(CCircle)));
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(circle.IsKindOf(RUNTIME_CLASS(CFile)));
    EXPECT_FALSE(circle.IsSerializable());
    EXPECT_TRUE(RUNTIME_CLASS(CCircle)->IsDerivedFrom(RUNTIME_CLASS(CShape)));
    // Derivation runs one way: the base is not a kind of its derived class.
    EXPECT_FALSE(RUNTIME_CLASS(CShape)->IsDerivedFrom(RUNTIME_CLASS(CCircle)));

    // The object comes from the heap as a CObject* and belongs to the caller, hence the delete
    // below.
    CObject* made = RUNTIME_CLASS(CCircle)->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_EQ(static_cast<CCircle*>(made)->m_radius, 3);
    delete made;
    EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr); // only DYNCREATE classes can be made

    // The library's own classes are registered for archives by name.
    EXPECT_EQ(CRuntimeClass::FromName("CStringArray")->m_wSchema, 0u);
    // A class that has just DECLARE_DYNAMIC cannot be found by name.
    EXPECT_EQ(CRuntimeClass::FromName("CShape"), nullptr);
}

TEST(CException, ThrownAndCaughtByPointer)
{
    try {
        AfxThrowFileException(CFileException::diskFull, 112, "/data/stack.tif");
    } catch (CException* e) {
        ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
        // The downcast is valid because the IsKindOf check above leaves the test when the type is
        // wrong.
        auto* fe = static_cast<CFileException*>(e);
        EXPECT_EQ(fe->m_cause, CFileException::diskFull);
        EXPECT_EQ(fe->m_lOsError, 112);
        EXPECT_STREQ(fe->GetMessageText(), "Disk full while accessing /data/stack.tif.");
        e->Delete();
    }
    try {
        AfxThrowArchiveException(CArchiveException::badSchema);
    } catch (CArchiveException* e) {
        // No file name was passed to the throw, so the message falls back to a neutral phrase.
        EXPECT_STREQ(e->GetMessageText(), "an unnamed file contains an incorrect schema.");
        e->Delete();
    }
    // Static exceptions survive Delete.
    for (int i = 0; i < 2; ++i) {
        // The second round throws again after Delete was called in the first, which would fail if
        // Delete had destroyed a shared object.
        try {
            AfxThrowMemoryException();
        } catch (CException* e) {
            char text[64];
            EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
            EXPECT_STREQ(text, "Out of memory.");
            e->Delete();
        }
    }
    try {
        AfxThrowUserException();
    } catch (CUserException* e) {
        // Starts out non-empty to show that GetErrorMessage clears the buffer even when it returns
        // false.
        char text[8] = "x";
        EXPECT_FALSE(e->GetErrorMessage(text, sizeof text));
        EXPECT_STREQ(text, "");
        e->Delete();
    }
}

TEST(CException, ErrorCodesToCauses)
{
    // This function takes Win32 codes, in which a missing file (2) and a missing folder (3)
    // differ; ErrnoToException below takes errno values.
    EXPECT_EQ(CFileException::OsErrorToException(2), CFileException::fileNotFound);
    EXPECT_EQ(CFileException::OsErrorToException(3), CFileException::badPath);
    EXPECT_EQ(CFileException::OsErrorToException(5), CFileException::accessDenied);
    EXPECT_EQ(CFileException::OsErrorToException(32), CFileException::sharingViolation);
    EXPECT_EQ(CFileException::OsErrorToException(112), CFileException::diskFull);
    EXPECT_EQ(CFileException::OsErrorToException(38), CFileException::endOfFile);
    // A code with no mapping becomes generic.
    EXPECT_EQ(CFileException::OsErrorToException(9999), CFileException::generic);
    EXPECT_EQ(CFileException::ErrnoToException(ENOENT), CFileException::fileNotFound);
    EXPECT_EQ(CFileException::ErrnoToException(EACCES), CFileException::accessDenied);
    EXPECT_EQ(CFileException::ErrnoToException(ENOSPC), CFileException::diskFull);
    EXPECT_EQ(CFileException::ErrnoToException(EMFILE), CFileException::tooManyOpenFiles);
    try {
        CFileException::ThrowErrno(ENOENT, "x.txt");
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e->m_lOsError, 2); // the Win32 code
        e->Delete();
    }
}

TEST(CException, MacrosDeleteAtTheEnd)
{
    int caught = 0;
    TRY
    {
        AfxThrowFileException(CFileException::generic);
    }
    // This type does not match the thrown one, so the handler must be passed over and caught must
    // end as 2.
    CATCH(CArchiveException, e)
    {
        (void)e;
        caught = 1;
    }
    AND_CATCH(CFileException, e)
    {
        // The handler uses e without deleting it, since END_CATCH does that; a Delete here would
        // be a second one.
        EXPECT_EQ(e->m_cause, CFileException::generic);
        caught = 2;
    }
    END_CATCH
    EXPECT_EQ(caught, 2);

    bool passedOn = false;
    try {
        TRY
        {
            AfxThrowUserException();
        }
        CATCH_ALL(e)
        {
            // Passes the same exception on, so the macro must not delete it on the way out. The
            // outer catch then owns it and calls Delete.
            THROW_LAST();
        }
        END_CATCH_ALL
    } catch (CUserException* e) {
        passedOn = true;
        e->Delete();
    }
    EXPECT_TRUE(passedOn);
}

TEST(CDumpContext, WritesIntoAFile)
{
    CMemFile file;
    CDumpContext dc(&file);
    CCircle circle;
    dc << "n=" << 42 << " " << CString("s") << " ";
    // Dumping an object by pointer writes its class name and address.
    dc << &circle;
    dc.HexDump(">", reinterpret_cast<const BYTE*>("\x01\xAB"), 2, 16);
    std::string text(static_cast<size_t>(file.GetLength()), '\0');
    // The writes left the position at the end, so without rewinding the read would return nothing.
    file.SeekToBegin();
    file.Read(text.data(), static_cast<UINT>(text.size()));
    // rfind with start 0 tests for a prefix. The address after the $ differs between runs and is
    // left out.
    EXPECT_EQ(text.rfind("n=42 s a CCircle at $", 0), 0u) << text;
    EXPECT_NE(text.find("> 01 AB\n"), std::string::npos) << text;
}

TEST(Diagnostics, AssertionsFollowTheBuild)
{
    // Static because the handler is a lambda without captures and could not reach an ordinary
    // local.
    static int failures = 0;
    lw::SetAssertHandler([](LPCSTR, int, LPCSTR) -> BOOL {
        ++failures;
        // Lets the test run on past the failed assertion.
        return FALSE;
    });
    int evaluated = 0;
    ASSERT(1 == 2);
    VERIFY(++evaluated == 1); // the expression runs in every build
    EXPECT_EQ(evaluated, 1);
#ifdef _DEBUG
    // The ASSERT failed on purpose and the VERIFY held, so the handler ran once.
    EXPECT_EQ(failures, 1);
#else
    EXPECT_EQ(failures, 0);
#endif
    // Removes the handler so that later assertions in the same process do not reach it.
    lw::SetAssertHandler(nullptr);
}

} // namespace
