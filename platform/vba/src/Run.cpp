// Running: expressions, assignments, calls through IDispatch and the statement loop.
#include "Limits.h"
#include "Nodes.h"

#include "com/bstrappend.h"
#include "com/enumvar.h"
#include "com/objbase.h"
#include "com/safearray.h"
#include "win32/debug.h"
#include "win32/hooks.h"

#include <cmath>
#include <cstring>

namespace lw::vba
{

// Counts the calls made through Invoke. Execute compares it before and after a statement to learn
// whether the statement called an object, and runs settle only then.
std::atomic<unsigned> g_memberCalls{0};

namespace
{
// The innermost engine running a macro on this thread.
thread_local Engine::Impl* t_running = nullptr;

[[noreturn]] void ThrowUserInterrupt()
{
    // Marked as not trappable, so Trap passes it up through each procedure and an On Error
    // statement in the macro cannot swallow the stop.
    RtError stop;
    stop.number = kErrUserInterrupt;
    stop.text = ErrorText(kErrUserInterrupt);
    stop.trappable = false;
    throw stop;
}
} // namespace

void PollWithinStatement()
{
    // Long work inside one statement (filling an array, appending a long text) calls this, since
    // Execute looks at the stop flag only between statements. With no macro running on the thread
    // it does nothing; otherwise it throws when a stop is asked for, so callers must release what
    // they hold on that path.
    Engine::Impl* e = t_running;
    if (!e)
        return;
    e->Poll();
    if (e->stop.load(std::memory_order_relaxed))
        ThrowUserInterrupt();
}

void Engine::Impl::Poll()
{
    // Execute counts this down once per statement and calls here at zero, so the clock is read
    // once in 1024 statements rather than at each. It is set again before the early returns, or
    // the countdown would run on past zero.
    pollCountdown = 1024;
    if (!poll)
        return;
    auto now = std::chrono::steady_clock::now();
    if (now - lastPoll < std::chrono::milliseconds(50))
        return;
    // Set before the callback runs, so a macro started again from within the callback finds the
    // interval just begun and does not call back at once.
    lastPoll = now;
    poll();
}

std::string NameKey(std::string_view name)
{
    std::string key(name);
    // Only A to Z are folded; the other bytes, those of multi-byte characters included, stay as
    // they are, so the key has the length of the name.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

int Procedure::FindLocal(std::string_view name) const
{
    // The index is brought up to date on demand: with 3 locals indexed and 2 added since, a call
    // enters only positions 3 and 4. Unnamed slots are skipped but still counted, so positions
    // stay those of locals. Of two equal names the first stays, because try_emplace does not
    // replace an entry.
    for (; m_indexed < locals.size(); ++m_indexed)
        if (!locals[m_indexed].name.empty())
            m_localIndex.try_emplace(NameKey(locals[m_indexed].name), static_cast<int>(m_indexed));
    auto it = m_localIndex.find(NameKey(name));
    return it == m_localIndex.end() ? -1 : it->second;
}

int CompiledModule::FindVar(std::string_view name) const
{
    // The position found serves both vars (the declaration) and values (the current value), which
    // run in parallel. The first match wins, and -1 means there is none.
    for (size_t i = 0; i < vars.size(); ++i)
        if (SameName(vars[i].name, name))
            return static_cast<int>(i);
    return -1;
}

Procedure* CompiledModule::FindProc(std::string_view name) const
{
    for (auto& p : procs)
        if (SameName(p->name, name))
            return p.get();
    return nullptr;
}

CompiledModule::~CompiledModule()
{
    // Each event connection is undone while the module's members still exist; they are destroyed
    // only after this body has run.
    for (size_t i = 0; i < events.size(); ++i)
        DisconnectEvents(*this, static_cast<int>(i));
}

namespace
{

// A global object by its linked index; the list may have changed during a run.
IDispatch* GlobalAt(Frame& f, int index)
{
    auto& globals = f.engine->globals;
    if (index < 0 || static_cast<size_t>(index) >= globals.size() ||
        !globals[static_cast<size_t>(index)].object)
        Throw(kErrObjectNotSet);
    // The pointer is borrowed from the engine's list, with no reference added for the caller.
    return globals[static_cast<size_t>(index)].object;
}

[[noreturn]] void ThrowFromCall(HRESULT hr, EXCEPINFO& ex)
{
    // A server may leave the error texts to be filled in later; they have to be there before
    // ThrowHresult reads them.
    if (hr == DISP_E_EXCEPTION && ex.pfnDeferredFillIn)
        ex.pfnDeferredFillIn(&ex);
    RtError e;
    // The error is caught and thrown again so that the three strings, which belong to the caller
    // of Invoke, can be freed in between. SysFreeString accepts null, so strings the server did
    // not set need no check.
    try {
        ThrowHresult(hr, &ex);
    } catch (RtError& caught) {
        e = std::move(caught);
    }
    SysFreeString(ex.bstrSource);
    SysFreeString(ex.bstrDescription);
    SysFreeString(ex.bstrHelpFile);
    throw e;
}

// The value behind an object: its default member.
Value DefaultValue(const Value& v)
{
    IDispatch* object = ToObject(v);
    std::vector<Value> none;
    // Both flags are given because the default member may be a method or a property, and the
    // engine does not know which.
    return Invoke(object, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none);
}

inline const Value& Scalar(const Value& v, Value& temp)
{
    // The result refers either to v or to temp, so temp must live as long as the reference is
    // used. A plain value costs no copy, an object is replaced by its default member's value, and
    // a reference by what it refers to.
    if (v.v.vt == VT_DISPATCH) {
        temp = DefaultValue(v);
        return temp;
    }
    if (v.v.vt & VT_BYREF) {
        temp = Value::FromVariant(v.v);
        return temp;
    }
    return v;
}

// A number for arithmetic: integral values as a long, others as a double.
bool NumberOf(const Value& v, long long& i, double& d)
{
    // The return value says which output was set: true for i, false for d; the other one is left
    // untouched. True counts as -1, so True + True gives -2, and Empty counts as 0. Null raises an
    // error here, so Binary deals with it earlier.
    switch (v.v.vt) {
    case VT_I4:
        i = v.v.lVal;
        return true;
    case VT_I2:
        i = v.v.iVal;
        return true;
    case VT_BOOL:
        i = v.v.boolVal ? -1 : 0;
        return true;
    case VT_UI1:
        i = v.v.bVal;
        return true;
    case VT_EMPTY:
        i = 0;
        return true;
    case VT_R8:
        d = v.v.dblVal;
        return false;
    case VT_NULL:
        Throw(94);
    case VT_BSTR: {
        d = ToDouble(v); // error 13 when the text is no number
        return false;
    }
    default:
        d = ToDouble(v);
        return false;
    }
}

// Integer, Boolean, Byte and Empty take part in arithmetic as Integers.
inline bool Narrow(VARTYPE vt)
{
    return vt == VT_I2 || vt == VT_BOOL || vt == VT_UI1 || vt == VT_EMPTY;
}

// An integral result in the narrowest type of the operands that holds it (a Variant's Integer grows
// into a Long, a Long into a Double).
inline Value IntegerResult(long long r, bool wide = true)
{
    // With wide false, 30000 + 10000 = 40000 leaves the Integer range and comes back as a Long. In
    // the same way 2147483647 + 1 comes back as the Double 2147483648. The default for wide skips
    // the Integer step, for operands of which one is a Long already.
    if (!wide && r >= INT16_MIN && r <= INT16_MAX)
        return Value::I2(static_cast<SHORT>(r));
    if (r >= INT32_MIN && r <= INT32_MAX)
        return Value::I4(static_cast<LONG>(r));
    return Value::R8(static_cast<double>(r));
}

inline Value Integral(LONG r, bool wide)
{
    // There is no range check: with wide false the value must fit 16 bits. The bit operations that
    // end here keep to that, as the operands are then 16-bit values extended by their sign.
    return wide ? Value::I4(r) : Value::I2(static_cast<SHORT>(r));
}

Value NullValue()
{
    Value null;
    null.v.vt = VT_NULL;
    return null;
}

int Compare16(const std::u16string& a, const std::u16string& b)
{
    // The raw result of compare may be any positive number, 2 included, which CompareValues uses
    // to say Null; hence the reduction to -1, 0 and 1. The order is that of the UTF-16 units.
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// -1, 0, 1; 2 for Null.
int CompareValues(const Value& x, const Value& y, bool text = false)
{
    // Callers must test for 2 before they look at the sign, as 2 would otherwise read as
    // "greater". Two strings, or a string and Empty, are compared as text, with case folded when
    // text is set. A string against a number is compared as numbers: "10" against 9 gives 1,
    // although "1" sorts before "9".
    Value tx, ty;
    const Value& a = Scalar(x, tx);
    const Value& b = Scalar(y, ty);
    VARTYPE va = a.v.vt, vb = b.v.vt;
    if (va == VT_NULL || vb == VT_NULL)
        return 2;
    if (va == VT_I4 && vb == VT_I4)
        return a.v.lVal < b.v.lVal ? -1 : (a.v.lVal > b.v.lVal ? 1 : 0);
    bool sa = va == VT_BSTR, sb = vb == VT_BSTR;
    if ((sa && sb) || (sa && vb == VT_EMPTY) || (sb && va == VT_EMPTY)) {
        if (text)
            return Compare16(FoldCase(ToText16(a)), FoldCase(ToText16(b)));
        return Compare16(ToText16(a), ToText16(b));
    }
    // Scalar has already replaced objects by their default values, so what is still an object or
    // an array here has no order and is refused.
    if (a.IsArray() || b.IsArray() || a.IsObject() || b.IsObject())
        Throw(kErrTypeMismatch);
    double da = ToDouble(a), db = ToDouble(b);
    return da < db ? -1 : (da > db ? 1 : 0);
}

// The pattern's token at j matches the character c (not '*'); *next is the token after it.
bool LikeToken(char16_t c, const std::u16string& p, size_t j, size_t* next)
{
    char16_t t = p[j];
    *next = j + 1;
    if (t == '?')
        return true;
    if (t == '#')
        return c >= '0' && c <= '9';
    if (t != '[')
        return c == t;
    // A list in brackets takes one character. For "[a-c]" the closing bracket is at offset 4; at k
    // = 1 the dash follows and k + 2 = 3 lies before it, so the range a to c is tested and k skips
    // to its end. In "[a-]" nothing follows the dash, so it stands for itself.
    size_t close = p.find(']', j + 1);
    if (close == std::u16string::npos)
        Throw(93, "Invalid pattern string");
    bool negate = j + 1 < close && p[j + 1] == '!';
    bool found = false;
    for (size_t k = j + 1 + (negate ? 1 : 0); k < close; ++k) {
        if (k + 2 < close && p[k + 1] == '-') {
            if (c >= p[k] && c <= p[k + 2])
                found = true;
            k += 2;
        } else if (c == p[k])
            found = true;
    }
    *next = close + 1;
    return found != negate;
}

// Every token but '*' takes one character, so going back to the last '*' is enough: no recursion,
// time at most the product of the lengths.
bool LikeMatch(const std::u16string& s, const std::u16string& p)
{
    size_t i = 0, j = 0;
    size_t starP = std::u16string::npos, starS = 0;
    while (i < s.size()) {
        size_t next = 0;
        // The star is tested before LikeToken, which would compare it as an ordinary character.
        // Its position and the place in the text are noted, and it first takes no characters at
        // all.
        if (j < p.size() && p[j] == '*') {
            starP = ++j;
            starS = i;
            continue;
        }
        if (j < p.size() && LikeToken(s[i], p, j, &next)) {
            ++i;
            j = next;
            continue;
        }
        if (starP == std::u16string::npos)
            return false;
        // The last star takes one character more and matching starts again behind it. For "abcb"
        // Like "a*b": the star first takes nothing and "b" matches at 1, but the pattern ends
        // while "cb" is left. With the star taking "b", then "bc", the "b" at 3 matches and both
        // end together.
        j = starP;
        i = ++starS;
    }
    // The text is used up; what is left of the pattern may only be stars, which also match
    // nothing.
    while (j < p.size() && p[j] == '*')
        ++j;
    return j == p.size();
}

IUnknown* Identity(const Value& v)
{
    if (v.v.vt != VT_DISPATCH && v.v.vt != VT_UNKNOWN)
        Throw(kErrTypeMismatch);
    // Nothing is a null pointer, so comparing two object variables that are both Nothing gives
    // True.
    if (!v.v.punkVal)
        return nullptr;
    IUnknown* unk = nullptr;
    // An object may have a different address for each of its interfaces. COM guarantees one
    // address only for IUnknown, so that is what Is compares.
    v.v.punkVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk));
    if (unk)
        unk->Release(); // only the address is compared
    return unk;
}

} // namespace

// Integer and Long operands of the common operators, without conversion: true with the result in
// out, which holds nothing before (its fields are written as they are).
inline bool IntegralBinary(BinOp op, const Value& x, const Value& y, Value& out)
{
    const VARTYPE vx = x.v.vt, vy = y.v.vt;
    if (!((vx == VT_I4 || vx == VT_I2) && (vy == VT_I4 || vy == VT_I2)))
        return false;
    // The operands fit 32 bits and the arithmetic is done in 64, so none of the three operations
    // can overflow; the largest product in size is 2 to the power 62.
    const long long a = vx == VT_I4 ? x.v.lVal : x.v.iVal, b = vy == VT_I4 ? y.v.lVal : y.v.iVal;
    long long r;
    switch (op) {
    case BinOp::Add:
        r = a + b;
        break;
    case BinOp::Sub:
        r = a - b;
        break;
    case BinOp::Mul:
        r = a * b;
        break;
    case BinOp::Mod:
        if (b == 0)
            Throw(kErrDivisionByZero);
        // Both fit 32 bits: the shorter division (-1 divides everything, the lowest Long too).
        r = b == -1 ? 0 : static_cast<LONG>(a) % static_cast<LONG>(b);
        break;
    case BinOp::Eq:
    case BinOp::Ne:
    case BinOp::Lt:
    case BinOp::Gt:
    case BinOp::Le:
    case BinOp::Ge: {
        const bool truth = op == BinOp::Eq   ? a == b
                           : op == BinOp::Ne ? a != b
                           : op == BinOp::Lt ? a < b
                           : op == BinOp::Gt ? a > b
                           : op == BinOp::Le ? a <= b
                                             : a >= b;
        // Comparisons return from here, so the narrowing of numbers below applies only to the
        // arithmetic operators.
        out.v.vt = VT_BOOL;
        out.v.boolVal = truth ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    }
    default:
        // Nothing has been written to out yet, so the caller can go on with Binary, which knows
        // the remaining operators.
        return false;
    }
    // The narrowest type of the operands that holds it (see IntegerResult).
    const bool wide = vx == VT_I4 || vy == VT_I4;
    // Two Integers, 200 * 200 = 40000: too large for an Integer, so the result is a Long.
    // BinaryExpr::Eval compares the type chosen here with the declared one to find overflows.
    if (!wide && r >= INT16_MIN && r <= INT16_MAX) {
        out.v.vt = VT_I2;
        out.v.iVal = static_cast<SHORT>(r);
    } else if (r >= INT32_MIN && r <= INT32_MAX) {
        out.v.vt = VT_I4;
        out.v.lVal = static_cast<LONG>(r);
    } else {
        out.v.vt = VT_R8;
        out.v.dblVal = static_cast<double>(r);
    }
    return true;
}

Value Binary(BinOp op, const Value& x, const Value& y, bool text)
{
    // Fast paths: numbers without conversion.
    VARTYPE vx = x.v.vt, vy = y.v.vt;
    // For operators IntegralBinary does not know, such as integer division or And, control falls
    // through to the general part below.
    if ((vx == VT_I4 || vx == VT_I2) && (vy == VT_I4 || vy == VT_I2)) {
        Value r;
        if (IntegralBinary(op, x, y, r))
            return r;
    } else if ((vx == VT_R8 || vx == VT_I4 || vx == VT_I2) && (vy == VT_R8 || vy == VT_I4 || vy == VT_I2)) {
        // At least one side is a Double here, because pairs of Integer and Long were taken by the
        // branch above; both are widened before the operator is applied.
        double a = vx == VT_R8 ? x.v.dblVal : (vx == VT_I4 ? x.v.lVal : x.v.iVal);
        double b = vy == VT_R8 ? y.v.dblVal : (vy == VT_I4 ? y.v.lVal : y.v.iVal);
        switch (op) {
        case BinOp::Add:
            return Value::R8(a + b);
        case BinOp::Sub:
            return Value::R8(a - b);
        case BinOp::Mul:
            return Value::R8(a * b);
        case BinOp::Eq:
            return Value::Bool(a == b);
        case BinOp::Ne:
            return Value::Bool(a != b);
        case BinOp::Lt:
            return Value::Bool(a < b);
        case BinOp::Gt:
            return Value::Bool(a > b);
        case BinOp::Le:
            return Value::Bool(a <= b);
        case BinOp::Ge:
            return Value::Bool(a >= b);
        default:
            break;
        }
    }
    // Is has to come before Scalar, which would replace each object by its default value and lose
    // the identity to be compared.
    if (op == BinOp::Is) {
        return Value::Bool(Identity(x) == Identity(y));
    }
    Value tx, ty;
    const Value& a = Scalar(x, tx);
    const Value& b = Scalar(y, ty);
    bool nullA = a.v.vt == VT_NULL, nullB = b.v.vt == VT_NULL;
    switch (op) {
    case BinOp::Concat: {
        // Only Null & Null is Null; a single Null joins as an empty text, so Null & "a" gives "a".
        // This is why Concat is handled before the general rule for Null below.
        if (nullA && nullB)
            return a;
        // Strings are joined where they lie, without copies of their own first.
        std::u16string ta, tb;
        // The view points into the string itself or, for other types, into the text converted into
        // ta or tb. Those two must therefore outlive the call to Joined.
        const auto view = [](const Value& x, bool null, std::u16string& text) {
            if (null)
                return std::u16string_view();
            if (x.v.vt == VT_BSTR)
                return std::u16string_view(reinterpret_cast<const char16_t*>(x.v.bstrVal),
                                           SysStringLen(x.v.bstrVal));
            text = ToText16(x);
            return std::u16string_view(text);
        };
        const std::u16string_view va = view(a, nullA, ta), vb = view(b, nullB, tb);
        return Value::Joined(va, vb);
    }
    case BinOp::Eq:
    case BinOp::Ne:
    case BinOp::Lt:
    case BinOp::Gt:
    case BinOp::Le:
    case BinOp::Ge: {
        int c = CompareValues(a, b, text);
        // Null compared with anything is Null, not False. It has to be taken out before the
        // switch, where c > 0 would be true for 2.
        if (c == 2) {
            Value null;
            null.v.vt = VT_NULL;
            return null;
        }
        switch (op) {
        case BinOp::Eq:
            return Value::Bool(c == 0);
        case BinOp::Ne:
            return Value::Bool(c != 0);
        case BinOp::Lt:
            return Value::Bool(c < 0);
        case BinOp::Gt:
            return Value::Bool(c > 0);
        case BinOp::Le:
            return Value::Bool(c <= 0);
        default:
            return Value::Bool(c >= 0);
        }
    }
    case BinOp::Like:
        if (text)
            return Value::Bool(LikeMatch(FoldCase(ToText16(a)), FoldCase(ToText16(b))));
        return Value::Bool(LikeMatch(ToText16(a), ToText16(b)));
    default:
        break;
    }
    if (nullA != nullB && (op == BinOp::And || op == BinOp::Or || op == BinOp::Imp)) {
        // Null is unknown: the other side may decide alone (Null And False is False).
        const Value& known = nullA ? b : a;
        if (!known.IsArray() && !known.IsObject()) {
            LONG q = ToLong(known);
            // Null Or True is True and Null And 0 is 0, whatever the unknown side might be. For
            // Imp it depends on the side: a right operand of True decides when the left is Null, a
            // left operand of False when the right is Null.
            bool decides = (op == BinOp::And && q == 0) || (op == BinOp::Or && q == -1) ||
                           (op == BinOp::Imp && (nullA ? q == -1 : q == 0));
            if (decides) {
                LONG r = op == BinOp::And ? 0 : -1;
                // The result takes its type from the known operand: a Boolean gives a Boolean, a
                // Long gives a Long, and the narrow types give an Integer.
                return known.v.vt == VT_BOOL ? Value::Bool(r != 0) : Integral(r, !Narrow(known.v.vt));
            }
        }
    }
    // The operators from here on give Null as soon as one side is Null, so the code below need not
    // think of it.
    if (nullA || nullB)
        return NullValue();
    if (a.IsArray() || b.IsArray() || a.IsObject() || b.IsObject())
        Throw(kErrTypeMismatch);
    // Plus joins only when both sides are strings: "1" + "2" is "12". With one number among them
    // it adds, so "1" + 2 falls through to the end and gives 3 as a Double.
    if (op == BinOp::Add && a.v.vt == VT_BSTR && b.v.vt == VT_BSTR)
        return Value::Str16(ToText16(a) + ToText16(b));
    switch (op) {
    case BinOp::And:
    case BinOp::Or:
    case BinOp::Xor:
    case BinOp::Eqv:
    case BinOp::Imp: {
        // The operators work on bits, so 12 And 10 gives 8. The result is Boolean only if no
        // operand is a number: True And 6 has the bits of -1 and 6 and gives 6.
        bool boolean = (a.v.vt == VT_BOOL || a.v.vt == VT_EMPTY) && (b.v.vt == VT_BOOL || b.v.vt == VT_EMPTY);
        LONG p = ToLong(a), q = ToLong(b);
        LONG r = 0;
        switch (op) {
        case BinOp::And:
            r = p & q;
            break;
        case BinOp::Or:
            r = p | q;
            break;
        case BinOp::Xor:
            r = p ^ q;
            break;
        case BinOp::Eqv:
            r = ~(p ^ q);
            break;
        default:
            r = ~p | q;
            break;
        }
        return boolean ? Value::Bool(r != 0) : Integral(r, !(Narrow(a.v.vt) && Narrow(b.v.vt)));
    }
    case BinOp::IntDiv:
    case BinOp::Mod: {
        LONG p = ToLong(a), q = ToLong(b);
        if (q == 0)
            Throw(kErrDivisionByZero);
        const bool wide = !(Narrow(a.v.vt) && Narrow(b.v.vt));
        if (op == BinOp::IntDiv)
            return IntegerResult(static_cast<long long>(p) / q, wide);
        return IntegerResult(static_cast<long long>(p) % q, wide);
    }
    case BinOp::Div: {
        double p = ToDouble(a), q = ToDouble(b);
        // A zero divisor raises two different errors: 0 / 0 is an overflow, while 1 / 0 is a
        // division by zero.
        if (q == 0) {
            if (p == 0)
                Throw(kErrOverflow);
            Throw(kErrDivisionByZero);
        }
        return Value::R8(p / q);
    }
    case BinOp::Pow: {
        double p = ToDouble(a), q = ToDouble(b);
        double r = std::pow(p, q);
        // A result that is no number though both operands were, such as a negative base with a
        // fractional exponent, is an invalid call. A result too large for a Double, such as 10 ^
        // 400, is an overflow.
        if (std::isnan(r) && !std::isnan(p) && !std::isnan(q))
            Throw(kErrInvalidCall);
        if (std::isinf(r))
            Throw(kErrOverflow);
        return Value::R8(r);
    }
    default:
        break;
    }
    // Only addition, subtraction and multiplication arrive here. When both sides are integral the
    // work is done exactly in 64 bits; as soon as one is not, both are taken as Doubles.
    long long ia = 0, ib = 0;
    double da = 0, db = 0;
    bool intA = NumberOf(a, ia, da), intB = NumberOf(b, ib, db);
    if (intA && intB) {
        const bool wide = !(Narrow(a.v.vt) && Narrow(b.v.vt));
        switch (op) {
        case BinOp::Add:
            return IntegerResult(ia + ib, wide);
        case BinOp::Sub:
            return IntegerResult(ia - ib, wide);
        default:
            return IntegerResult(ia * ib, wide);
        }
    }
    if (intA)
        da = static_cast<double>(ia);
    if (intB)
        db = static_cast<double>(ib);
    double r = op == BinOp::Add ? da + db : (op == BinOp::Sub ? da - db : da * db);
    if (std::isinf(r))
        Throw(kErrOverflow);
    return Value::R8(r);
}

DISPID MemberId(IDispatch* object, const std::u16string& name, MemberCache& cache)
{
    // Finding an id can be costly, so the cache has two levels. The first asks nothing of the
    // object: same address and same vtable. The vtable is compared too because an address may be
    // used again, by an object of another class, once the first is freed.
    const void* vtable = *reinterpret_cast<void* const*>(object);
    if (object == cache.object && vtable == cache.vtable && cache.id != DISPID_UNKNOWN)
        return cache.id;
    ITypeInfo* info = nullptr;
    // Second level: another object of the same type. Equal type information means equal ids, so a
    // loop over many objects of one class asks for the name once. The cache holds a reference to
    // its type information, so that address cannot come to stand for something else meanwhile.
    if (SUCCEEDED(object->GetTypeInfo(0, 0, &info)) && info && info == cache.info) {
        info->Release();
        cache.object = object;
        cache.vtable = vtable;
        return cache.id;
    }
    // GetIDsOfNames takes pointers to writable text, so it gets a copy rather than the name kept
    // in the syntax tree.
    std::u16string copy = name;
    LPOLESTR names[1] = {copy.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) {
        if (info)
            info->Release();
        Throw(kErrNoSuchMember);
    }
    if (cache.info)
        cache.info->Release();
    cache.info = info; // the reference moves into the cache (null: objects without type information)
    cache.id = id;
    // The by-reference parameters in the cache belonged to the previous member; LearnByRef will
    // ask again for this one.
    cache.byRefKnown = false;
    cache.object = object;
    cache.vtable = vtable;
    return id;
}

Value Invoke(IDispatch* object, DISPID id, WORD flags, std::vector<Value>& args,
             const std::vector<std::string>* names, const std::u16string* memberName,
             const std::vector<char>* byRef)
{
    auto pass = [&](size_t i) {
        // The VARIANT is a plain copy of the bits, so args keeps ownership and must not change
        // size until the call is over. A by-reference argument points at the entry in args, which
        // then holds what the member wrote.
        VARIANT v = args[i].v;
        if (byRef && i < byRef->size() && (*byRef)[i]) {
            v.vt = VT_BYREF | VT_VARIANT;
            v.pvarVal = &args[i].v;
        }
        return v;
    };
    size_t n = args.size();
    bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // Up to eight arguments fit on the stack, so the usual call allocates nothing here.
    VARIANT local[8];
    std::vector<VARIANT> heap;
    VARIANT* rg = local;
    if (n > 8) {
        heap.resize(n);
        rg = heap.data();
    }
    DISPID namedLocal[8];
    std::vector<DISPID> namedHeap;
    DISPID* named = namedLocal;
    size_t namedCount = 0;
    // For a put, args must not be empty: its last entry is the value to assign, and n - 1 relies
    // on that.
    size_t positionalEnd = put ? n - 1 : n; // args before the put value
    std::vector<size_t> namedArgs;
    if (names)
        for (size_t i = 0; i < positionalEnd; ++i)
            if (i < names->size() && !(*names)[i].empty())
                namedArgs.push_back(i);
    // The count of ids that go along with arguments: one per named argument, plus the one that
    // marks the value of a put.
    size_t total = (put ? 1 : 0) + namedArgs.size();
    if (total > 8) {
        namedHeap.resize(total);
        named = namedHeap.data();
    }
    size_t slot = 0;
    if (put) {
        // COM expects the named arguments first and the positional ones after them, last to first.
        // The value of a put counts as named, so it takes slot 0. For o.M(1, 2, x:=3) the array
        // becomes 3, 2, 1, with one id, that of x.
        rg[slot] = args[n - 1].v;
        named[namedCount++] = DISPID_PROPERTYPUT;
        ++slot;
    }
    if (!namedArgs.empty()) {
        std::vector<std::u16string> wide;
        // GetIDsOfNames wants the member's own name in front of its parameters. The ids come back
        // in the same order, so argument k is found at ids[k + 1].
        wide.push_back(memberName ? *memberName : std::u16string());
        for (size_t i : namedArgs)
            wide.push_back(ToUtf16((*names)[i]));
        std::vector<LPOLESTR> ptrs;
        for (auto& w : wide)
            ptrs.push_back(w.data());
        std::vector<DISPID> ids(ptrs.size());
        HRESULT hr =
            object->GetIDsOfNames(IID_NULL, ptrs.data(), static_cast<UINT>(ptrs.size()), 0, ids.data());
        if (FAILED(hr))
            Throw(kErrNamedArgNotFound);
        for (size_t k = 0; k < namedArgs.size(); ++k) {
            rg[slot++] = pass(namedArgs[k]);
            named[namedCount++] = ids[k + 1];
        }
    }
    // Positional arguments in reverse order.
    for (size_t i = positionalEnd; i-- > 0;) {
        if (names && i < names->size() && !(*names)[i].empty())
            continue;
        rg[slot++] = pass(i);
    }
    g_memberCalls.fetch_add(1, std::memory_order_relaxed);
    DISPPARAMS params{rg, namedCount ? named : nullptr, static_cast<UINT>(slot),
                      static_cast<UINT>(namedCount)};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO ex{};
    UINT argError = 0;
    // A put has no result, so none is asked for. The arguments still belong to args afterwards,
    // whether the call worked or not.
    HRESULT hr = object->Invoke(id, IID_NULL, 0, flags, &params, put ? nullptr : &result, &ex, &argError);
    if (FAILED(hr)) {
        VariantClear(&result);
        ThrowFromCall(hr, ex);
    }
    // The result is handed over to the Value, which releases it; it must not be cleared here as
    // well.
    return Value::Take(result);
}

namespace
{

void ErrSet(Engine::Impl& e, const RtError& error, const std::string& source)
{
    e.errNumber = error.number;
    e.errDescription = error.text;
    // An error that names no source gets the one the caller supplies; Trap passes the name of the
    // project.
    e.errSource = error.source.empty() ? source : error.source;
    e.errLine = error.line;
}

SAFEARRAY* ArrayOf(Value* v)
{
    if (!v)
        Throw(kErrTypeMismatch);
    SAFEARRAY* psa = lw::VariantArray(&v->v);
    // An Empty value here is an array variable that has not been dimensioned yet, which is a
    // subscript error; any other value that is no array is a type mismatch.
    if (!psa)
        Throw(v->IsEmpty() ? kErrSubscript : kErrTypeMismatch);
    return psa;
}

// A local variable's value without a virtual call (the common operand), else null.
inline Value* LocalOf(Frame& f, Expr* e)
{
    Node* n = AsNode(e);
    // The kind is tested before the cast, since only a Name node may be read as a NameExpr. The
    // pointer returned is the live variable, which for a ByRef parameter may be the caller's own.
    if (n->kind != NodeKind::Name || static_cast<NameExpr*>(n)->nk != NameKind::Local)
        return nullptr;
    return f.slots[static_cast<NameExpr*>(n)->slot];
}

// An index's value: a variable's read in place, Integer and Long without conversion.
LONG IndexOf(Frame& f, Expr* e)
{
    const Value* r = LocalOf(f, e);
    // Only what is no variable has to be evaluated into a value of its own; a string or a Double
    // index goes through ToLong in either case.
    if (!r)
        r = e->Ref(f);
    if (r) {
        if (r->v.vt == VT_I4)
            return r->v.lVal;
        if (r->v.vt == VT_I2)
            return r->v.iVal;
        return ToLong(*r);
    }
    Value v = e->Eval(f);
    if (v.v.vt == VT_I4)
        return v.v.lVal;
    return ToLong(v);
}

// The element of an array at the arguments' indices, each evaluated once; for an array of another
// element type null, with the indices in at (8 entries).
VARIANT* ElementOf(Frame& f, SAFEARRAY* psa, const std::vector<Arg>& args, VARTYPE& elemType, LONG* at)
{
    // A vector of Variants (every array the engine makes): the element straight from the bounds.
    if (args.size() == 1 && psa->cDims == 1 && (psa->fFeatures & FADF_VARIANT) && psa->pvData &&
        args[0].expr) {
        const long long index =
            static_cast<long long>(IndexOf(f, args[0].expr.get())) - psa->rgsabound[0].lLbound;
        // The offset is counted from the lower bound: with bounds 1 To 3, index 3 gives offset 2
        // and index 4 gives 3, which is refused. The subtraction is done in 64 bits, so an extreme
        // index cannot wrap round into the valid range.
        if (index < 0 || index >= static_cast<long long>(psa->rgsabound[0].cElements))
            Throw(kErrSubscript);
        elemType = VT_VARIANT;
        return static_cast<VARIANT*>(psa->pvData) + index;
    }
    LONG* local = at;
    size_t n = args.size();
    // The limit of eight protects the callers' index buffers, which have eight entries.
    if (n == 0 || n > 8 || n != SafeArrayGetDim(psa))
        Throw(kErrSubscript);
    for (size_t i = 0; i < n; ++i) {
        if (!args[i].expr)
            Throw(kErrSubscript);
        local[i] = ToLong(args[i].expr->Eval(f));
    }
    SafeArrayGetVartype(psa, &elemType);
    void* p = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(psa, local, &p)) || !p)
        Throw(kErrSubscript);
    // Null tells the caller that the element is no Variant in memory; it then goes through the
    // array functions with the indices left in at, without evaluating them again.
    return elemType == VT_VARIANT ? static_cast<VARIANT*>(p) : nullptr;
}

Value ReadElement(Frame& f, SAFEARRAY* psa, const std::vector<Arg>& args)
{
    VARTYPE vt = VT_EMPTY;
    LONG idx[8];
    VARIANT* element = ElementOf(f, psa, args, vt, idx);
    // A number can be copied as bits, with nothing to count or allocate. Everything else goes
    // through FromVariant.
    if (element && IsPlain(element->vt) && !(element->vt & VT_BYREF)) {
        Value r;
        r.v = *element;
        return r;
    }
    if (element)
        return Value::FromVariant(*element);
    Value r;
    if (FAILED(lw::SafeArrayGetVariant(psa, idx, &r.v)))
        Throw(kErrSubscript);
    return r;
}

void WriteElement(Frame& f, SAFEARRAY* psa, const std::vector<Arg>& args, Value value, VARTYPE declared)
{
    VARTYPE vt = VT_EMPTY;
    LONG idx[8];
    VARIANT* element = ElementOf(f, psa, args, vt, idx);
    // The element takes the declared type of the array: though stored as a Variant, an element of
    // a Long array given "5" becomes a Long. VT_EMPTY stands for an array without a declared type,
    // where the value stays as it is.
    if (declared != VT_EMPTY && declared != VT_VARIANT && value.v.vt != declared)
        value = Coerce(std::move(value), declared);
    if (element) {
        // When neither the old nor the new value owns anything, the bits are overwritten and
        // nothing has to be released.
        if (IsPlain(element->vt) && IsPlain(value.v.vt)) {
            *element = value.v;
            return;
        }
        VariantClear(element);
        *element = value.v;
        // The element has taken over what value owned; marking value as empty keeps its destructor
        // from releasing it.
        value.v.vt = VT_EMPTY;
        return;
    }
    HRESULT hr = lw::SafeArrayPutVariant(psa, idx, &value.v);
    if (FAILED(hr))
        ThrowHresult(hr);
}

Value InvokeWithArgs(IDispatch* object, DISPID id, const std::u16string* name, Frame& f,
                     const std::vector<Arg>& args, MemberCache* cache);

// ---- records in place

// A record's bytes and what they are.
struct RecordPlace {
    // The three pointers are borrowed: no reference is added and no bytes are copied. A place is
    // therefore good only as long as the variable or array behind it is neither cleared nor
    // dimensioned anew.
    IRecordInfo* info = nullptr;
    const RecordDesc* desc = nullptr;
    unsigned char* data = nullptr;
};

bool PlaceOfVariant(VARIANT* v, RecordPlace& out)
{
    while (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal)
        v = v->pvarVal;
    if ((v->vt & ~VT_BYREF) != VT_RECORD || !v->brecVal.pvRecord)
        return false;
    // Records without a description the engine can read are not handled in place; the caller falls
    // back to the other paths.
    const RecordDesc* desc = RecordDescOf(v->brecVal.pRecInfo);
    if (!desc)
        return false;
    out = {v->brecVal.pRecInfo, desc, static_cast<unsigned char*>(v->brecVal.pvRecord)};
    return true;
}

// The field a member names in records of desc (kept for the next record of that description).
const RecordDesc::Field& FieldOfMember(MemberExpr& m, const RecordDesc& desc)
{
    const auto& fields = desc.Fields();
    // The same description is not enough for a hit: the kept pointer must still lie in its current
    // list and carry the member's name. The range is tested first, so a pointer outside the list
    // is never read.
    const bool cached = m.fieldRecord == &desc && m.field >= fields.data() &&
                        m.field < fields.data() + fields.size() && SameName(m.field->name, m.name);
    if (!cached) {
        const RecordDesc::Field* field = FindRecordField(desc, m.name);
        if (!field)
            Throw(kErrNoSuchMember);
        m.fieldRecord = &desc;
        m.field = field;
    }
    return *m.field;
}

FieldType ElementType(const FieldType& t)
{
    FieldType e = t;
    // Without the element count the type describes a single element, so its size is the step from
    // one element to the next.
    e.elements = 0;
    return e;
}

// The element of a field's fixed array at the one index given.
unsigned char* FieldElement(Frame& f, const RecordDesc::Field& field, unsigned char* at,
                            const std::vector<Arg>& args)
{
    if (args.size() != 1 || !args[0].expr)
        Throw(kErrSubscript);
    // For a field declared 1 To 5, index 3 gives offset 2, so the address is two element sizes
    // past the start. The sum is done in 64 bits before it is compared with the bounds.
    const long long index = static_cast<long long>(ToLong(args[0].expr->Eval(f))) - field.type.lowerBound;
    if (index < 0 || index >= static_cast<long long>(field.type.elements))
        Throw(kErrSubscript);
    return at + static_cast<size_t>(index) * RecordValueSize(ElementType(field.type));
}

bool PlaceOfField(const FieldType& t, unsigned char* at, RecordPlace& out)
{
    // Only a record lying in the bytes themselves has a place; a pointer to one, or a field of
    // another type, has to be read as a value.
    if (t.pointers || t.vt != VT_USERDEFINED)
        return false;
    IRecordInfo* info = t.record ? RecordInfoOf(t.record()) : t.recordInfo;
    const RecordDesc* desc = FieldRecord(t);
    if (!info || !desc)
        return false;
    out = {info, desc, at};
    return true;
}

// Where the record an expression declared as a record stands (linking marked the members whose
// object is one): a variable, a field, an element of an array of records or of a field's array.
bool PlaceOf(Frame& f, Expr* e, RecordPlace& out)
{
    // Works from the outside in: for a.b.c the object a.b is placed first, which in turn places a,
    // and each step adds the field's offset on the way back. False means there is no record in
    // place, and the caller evaluates the expression in the ordinary way.
    Node* n = AsNode(e);
    switch (n->kind) {
    case NodeKind::Name: {
        Value* var = e->Ref(f);
        return var && PlaceOfVariant(&var->v, out);
    }
    case NodeKind::Member: {
        auto& m = *static_cast<MemberExpr*>(n);
        RecordPlace outer;
        if (!m.recordMaybe || !PlaceOf(f, m.object.get(), outer))
            return false;
        const RecordDesc::Field& field = FieldOfMember(m, *outer.desc);
        // A field that is a whole fixed array is no single record; its elements are reached
        // through the Call case below.
        return !field.type.elements && PlaceOfField(field.type, outer.data + field.offset, out);
    }
    case NodeKind::Call: {
        auto& c = *static_cast<CallExpr*>(n);
        if (c.ck == CallKind::Index) {
            Value* var = c.callee->Ref(f);
            // The array has to be that of a variable. An array returned from a call would be gone
            // before the place is used.
            if (!var || !var->IsArray())
                return false;
            VARTYPE vt = VT_EMPTY;
            LONG idx[8];
            VARIANT* element = ElementOf(f, ArrayOf(var), c.args, vt, idx);
            return element && PlaceOfVariant(element, out);
        }
        if (c.ck == CallKind::Member) {
            auto& m = *static_cast<MemberExpr*>(c.callee.get());
            RecordPlace outer;
            if (!m.recordMaybe || !PlaceOf(f, m.object.get(), outer))
                return false;
            const RecordDesc::Field& field = FieldOfMember(m, *outer.desc);
            if (!field.type.elements)
                return false;
            return PlaceOfField(ElementType(field.type),
                                FieldElement(f, field, outer.data + field.offset, c.args), out);
        }
        return false;
    }
    default:
        return false;
    }
}

// A field of a field ... of a variable (not of an array element, which a call could move).
bool InVariable(Node* n)
{
    while (n->kind == NodeKind::Member)
        n = AsNode(static_cast<MemberExpr*>(n)->object.get());
    // Names are the only end that counts: a chain that passes through a call or an array element
    // stops there and gives false.
    return n->kind == NodeKind::Name;
}

Value ReadRecordField(const FieldType& t, const unsigned char* at)
{
    Value r;
    HRESULT hr = ReadRecordValue(t, at, &r.v);
    if (FAILED(hr))
        ThrowHresult(hr);
    return r;
}

void WriteRecordField(const FieldType& t, unsigned char* at, const Value& value)
{
    HRESULT hr = WriteRecordValue(t, at, value.v);
    if (FAILED(hr))
        ThrowHresult(hr);
}

// A member of a record in place: the field's value (a fixed array as an array).
Value ReadMember(MemberExpr& m, const RecordPlace& place)
{
    const RecordDesc::Field& field = FieldOfMember(m, *place.desc);
    return ReadRecordField(field.type, place.data + field.offset);
}

// "r.list(i)": an element of a field's fixed array, or an element of what the field holds.
Value ReadMemberElement(Frame& f, MemberExpr& m, const RecordPlace& place, const std::vector<Arg>& args)
{
    // There are three cases: a fixed array inside the record is read straight from its bytes, an
    // array held by the field is indexed as usual, and an object held by the field gets the
    // indices through its default member. Any other value accepts only empty parentheses.
    const RecordDesc::Field& field = FieldOfMember(m, *place.desc);
    if (field.type.elements)
        return ReadRecordField(ElementType(field.type),
                               FieldElement(f, field, place.data + field.offset, args));
    Value value = ReadRecordField(field.type, place.data + field.offset);
    if (value.IsArray())
        return ReadElement(f, ArrayOf(&value), args);
    if (value.v.vt == VT_DISPATCH)
        return InvokeWithArgs(ToObject(value), DISPID_VALUE, nullptr, f, args, nullptr);
    if (args.empty())
        return value;
    Throw(kErrTypeMismatch);
}

std::vector<Value> EvalArgs(Frame& f, const std::vector<Arg>& args, std::vector<std::string>* names)
{
    std::vector<Value> values;
    // One place more than there are arguments, for the value that Store appends when it assigns to
    // a property.
    values.reserve(args.size() + 1);
    for (const Arg& a : args) {
        // An argument left out keeps its position as a missing value; the names, when wanted, run
        // in parallel, with an empty text for the positional ones.
        values.push_back(a.expr ? a.expr->Eval(f) : Value::Missing());
        if (names)
            names->push_back(a.name);
    }
    return values;
}

bool HasNames(const std::vector<Arg>& args)
{
    for (const Arg& a : args)
        if (!a.name.empty())
            return true;
    return false;
}

VARTYPE DeclaredType(Frame& f, NameExpr& n)
{
    // VT_EMPTY stands for a Variant as well as for names that are no variables. For an array it is
    // the type of the elements.
    if (n.nk == NameKind::Local)
        return f.proc->locals[static_cast<size_t>(n.slot)].type;
    if (n.nk == NameKind::ModuleVar)
        return n.module->vars[static_cast<size_t>(n.slot)].type;
    if (n.nk == NameKind::FuncResult)
        return f.proc->resultType;
    return VT_EMPTY;
}

Value CallUser(Frame& caller, Procedure& proc, const std::vector<Expr*>& bound);

// Variant array elements passed by reference: the callee works on a copy that goes back into the
// element when the call ends (the array may have been changed or dimensioned anew meanwhile, so the
// element is looked up again).
struct ElementsByRef {
    // The callee's locals. CallUser declares this object after them, so it is destroyed first and
    // the values are still there to be copied back.
    Value* storage;
    struct Element {
        Value* array;
        std::vector<LONG> indices;
        size_t slot;
    };
    std::vector<Element> list;
    ~ElementsByRef()
    {
        // This also runs when the callee fails, so changes made before the error reach the array.
        // An element that no longer exists, because the array was erased, shrunk or given other
        // dimensions, is passed over without an error.
        for (Element& e : list) {
            SAFEARRAY* psa = lw::VariantArray(&e.array->v);
            VARTYPE vt = VT_EMPTY;
            void* p = nullptr;
            if (psa && SafeArrayGetDim(psa) == e.indices.size() && SUCCEEDED(SafeArrayGetVartype(psa, &vt)) &&
                vt == VT_VARIANT && SUCCEEDED(SafeArrayPtrOfIndex(psa, e.indices.data(), &p)) && p)
                VariantCopy(static_cast<VARIANT*>(p), &storage[e.slot].v);
        }
    }
};

bool ElementByRef(Frame& caller, Expr* a, Value& into, ElementsByRef& elements, size_t slot)
{
    Node* n = AsNode(a);
    if (n->kind != NodeKind::Call)
        return false;
    auto& c = *static_cast<CallExpr*>(n);
    if (c.ck != CallKind::Index)
        return false;
    Value* var = c.callee->Ref(caller);
    if (!var || !var->IsArray())
        return false;
    SAFEARRAY* psa = ArrayOf(var);
    VARTYPE vt = VT_EMPTY;
    // The false returns all come before the indices are evaluated. The caller can then evaluate
    // the argument in the ordinary way, and a function call among the indices does not run twice.
    if (FAILED(SafeArrayGetVartype(psa, &vt)) || vt != VT_VARIANT)
        return false;
    std::vector<LONG> indices;
    for (const Arg& arg : c.args) {
        if (!arg.expr)
            Throw(kErrSubscript);
        indices.push_back(ToLong(arg.expr->Eval(caller)));
    }
    void* p = nullptr;
    if (indices.size() != SafeArrayGetDim(psa) || FAILED(SafeArrayPtrOfIndex(psa, indices.data(), &p)) || !p)
        Throw(kErrSubscript);
    into = Value::FromVariant(*static_cast<VARIANT*>(p));
    // slot is the callee's parameter; the destructor reads the final value from there.
    elements.list.push_back({var, std::move(indices), slot});
    return true;
}

// Mid(s, start[, length]) = text: the characters from start are replaced, no more than the text has,
// the length allows or the string holds; the string keeps its length.
void MidStatement(Frame& f, CallExpr& c, Value value)
{
    Expr* target = c.bound.empty() ? nullptr : c.bound[0];
    Value* var = target ? target->Ref(f) : nullptr;
    if (!var)
        Throw(kErrInvalidCall, "Mid needs a variable to change");
    if (var->v.vt == VT_NULL)
        Throw(94);
    std::u16string s = ToText16(*var);
    const LONG start = ToLong(c.bound[1]->Eval(f));
    const LONG length = c.bound.size() > 2 && c.bound[2] ? ToLong(c.bound[2]->Eval(f)) : -1;
    // A start past the end is an error, so an empty string cannot be changed at all. A negative
    // length is refused only if it was given, since -1 also marks its absence.
    if (start < 1 || static_cast<size_t>(start) > s.size() ||
        (c.bound.size() > 2 && c.bound[2] && length < 0))
        Throw(kErrInvalidCall);
    const std::u16string text = ToText16(value);
    // For s = "abcdef" and Mid(s, 2, 3) = "XY": the text has 2 characters, 5 are left from the
    // start and 3 are allowed, so n is 2 and the result is "aXYdef".
    size_t n = std::min(text.size(), s.size() - static_cast<size_t>(start - 1));
    if (length >= 0)
        n = std::min(n, static_cast<size_t>(length));
    s.replace(static_cast<size_t>(start - 1), n, text, 0, n);
    Store(f, target, Value::Str16(s), false);
}

// The by-reference parameters of a method or get, from the type information of the interface and
// its bases; false when the member is not described there.
bool ParamsByRef(ITypeInfo* info, DISPID id, std::vector<char>& byRef, int depth = 0)
{
    TYPEATTR* attr = nullptr;
    // The depth limit ends the search should the bases of an interface lead round in a circle.
    if (!info || depth > 16 || FAILED(info->GetTypeAttr(&attr)) || !attr)
        return false;
    const WORD funcs = attr->cFuncs;
    const WORD bases = attr->cImplTypes;
    info->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < funcs; ++i) {
        FUNCDESC* fd = nullptr;
        if (FAILED(info->GetFuncDesc(i, &fd)) || !fd)
            continue;
        // A property may be described several times under one id; the entries for putting a value
        // are passed over, as their parameters are not those of a read.
        const bool match =
            fd->memid == id && (fd->invkind == INVOKE_FUNC || fd->invkind == INVOKE_PROPERTYGET);
        if (match) {
            byRef.assign(static_cast<size_t>(fd->cParams), 0);
            // One entry per parameter, set when its type is a pointer. For a member taking (long,
            // long*) the list is 0, 1.
            for (SHORT k = 0; k < fd->cParams; ++k)
                byRef[static_cast<size_t>(k)] = fd->lprgelemdescParam[k].tdesc.vt == VT_PTR;
        }
        info->ReleaseFuncDesc(fd);
        if (match)
            return true;
    }
    for (UINT b = 0; b < bases; ++b) {
        HREFTYPE href = 0;
        ITypeInfo* base = nullptr;
        if (FAILED(info->GetRefTypeOfImplType(b, &href)) || FAILED(info->GetRefTypeInfo(href, &base)) ||
            !base)
            continue;
        const bool found = ParamsByRef(base, id, byRef, depth + 1);
        base->Release();
        // The first description found wins, so a member described by the interface itself is not
        // looked up in its bases.
        if (found)
            return true;
    }
    return false;
}

// The member's by-reference parameters into cache (all: the member is not described).
void LearnByRef(IDispatch* object, DISPID id, MemberCache& cache)
{
    // Asked once per member: MemberId clears byRefKnown when the cache moves on to another id, and
    // the answer then holds until it does so again.
    if (cache.byRefKnown)
        return;
    cache.byRef.clear();
    ITypeInfo* info = nullptr;
    bool described = false;
    if (SUCCEEDED(object->GetTypeInfo(0, 0, &info)) && info) {
        described = ParamsByRef(info, id, cache.byRef);
        info->Release();
    }
    // Without a description nothing says which parameters are written to, so variables go by
    // reference to all of them.
    cache.byRefAll = !described;
    cache.byRefKnown = true;
}

// What may go by reference: a variable, or an element of an array variable (its indices taken once).
struct RefArg {
    Expr* variable = nullptr; // a plain variable
    Value* array = nullptr;   // else an array variable and the element's indices
    std::vector<LONG> indices;
};

bool RefArgOf(Frame& f, Expr* e, RefArg& out, Value& value)
{
    if (Value* var = e->Ref(f)) {
        out.variable = e;
        // The value is taken along with the place: the member works on this entry, and
        // WriteBackArg stores it after the call.
        value = *var;
        return true;
    }
    Node* n = AsNode(e);
    if (n->kind != NodeKind::Call)
        return false;
    auto& c = *static_cast<CallExpr*>(n);
    if (c.ck != CallKind::Index)
        return false;
    Value* var = c.callee->Ref(f);
    if (!var || !var->IsArray())
        return false;
    for (const Arg& arg : c.args) {
        if (!arg.expr)
            Throw(kErrSubscript);
        out.indices.push_back(ToLong(arg.expr->Eval(f)));
    }
    SAFEARRAY* psa = ArrayOf(var);
    // Elements of typed arrays are accepted here as well, since both this read and the write
    // afterwards convert through a Variant.
    if (out.indices.size() != SafeArrayGetDim(psa) ||
        FAILED(lw::SafeArrayGetVariant(psa, out.indices.data(), &value.v)))
        Throw(kErrSubscript);
    out.array = var;
    return true;
}

// Puts a by-reference argument's value back where it came from (the element is looked up again: the
// callee may have changed the array).
void WriteBackArg(Frame& f, RefArg& r, Value value)
{
    if (r.variable) {
        // An object has to be stored as Set does; as a plain assignment Store would ask it for its
        // default value instead.
        const bool isObject = value.IsObject();
        Store(f, r.variable, std::move(value), isObject);
        return;
    }
    SAFEARRAY* psa = ArrayOf(r.array);
    if (r.indices.size() != SafeArrayGetDim(psa))
        Throw(kErrSubscript);
    HRESULT hr = lw::SafeArrayPutVariant(psa, r.indices.data(), &value.v);
    if (FAILED(hr))
        ThrowHresult(hr);
}

// The argument values of a member call: lists are kept per thread and used again, so a call
// allocates none once the thread made a few (nested calls each take their own).
struct ArgumentList {
    std::vector<Value>& values;
    ArgumentList() : values(Take()) {}
    ~ArgumentList()
    {
        // Cleared before it goes back to the pool: releasing an object may run code that takes a
        // list for itself, and it must not get this one. The memory of the list is kept for the
        // next call.
        values.clear();
        Pool().push_back(&values);
    }
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;

  private:
    static std::vector<std::vector<Value>*>& Pool()
    {
        thread_local std::vector<std::unique_ptr<std::vector<Value>>> owned;
        thread_local std::vector<std::vector<Value>*> free;
        // One vector owns the lists, the other names those not in use. A new list is made only
        // when all are taken, as happens when calls nest deeper than before. Both are per thread,
        // so no lock is needed, and a list must be given back on the thread that took it.
        if (free.empty()) {
            owned.push_back(std::make_unique<std::vector<Value>>());
            owned.back()->reserve(8);
            free.push_back(owned.back().get());
        }
        return free;
    }
    static std::vector<Value>& Take()
    {
        auto& pool = Pool();
        std::vector<Value>* v = pool.back();
        pool.pop_back();
        return *v;
    }
};

// Invokes a member with arguments; a property without parameters whose value takes them (a
// collection's Item) is read first and indexed through its default member. A variable or an array
// element given for a by-reference parameter (any parameter of a member without description) goes
// by reference and takes the member's value after the call; "(x)" goes by value.
Value InvokeWithArgs(IDispatch* object, DISPID id, const std::u16string* name, Frame& f,
                     const std::vector<Arg>& args, MemberCache* cache = nullptr)
{
    bool named = HasNames(args);
    std::vector<std::string> names;
    ArgumentList list;
    std::vector<Value>& values = list.values;
    std::vector<RefArg> refs;
    std::vector<char> passByRef;
    // Stands in when the caller has no cache, so that LearnByRef asks about the member at most
    // once in this call.
    MemberCache local;
    for (size_t i = 0; i < args.size(); ++i) {
        const Arg& a = args[i];
        if (named)
            names.push_back(a.name);
        if (a.expr) {
            Node* n = AsNode(a.expr.get());
            RecordPlace place;
            if (n->kind == NodeKind::Member && static_cast<MemberExpr*>(n)->recordMaybe && InVariable(n) &&
                PlaceOf(f, n, place)) {
                // A record field of a variable: the member gets the record itself.
                Value field;
                // The argument refers to the variable's own bytes, so the member's changes are
                // seen at once and nothing needs to be written back. The restriction to fields of
                // a variable matters here: an element's bytes could move during the call.
                field.v.vt = VT_BYREF | VT_RECORD;
                field.v.brecVal.pvRecord = place.data;
                field.v.brecVal.pRecInfo = place.info;
                values.push_back(std::move(field));
                continue;
            }
            if (n->kind == NodeKind::Name ||
                (n->kind == NodeKind::Call && static_cast<CallExpr*>(n)->ck == CallKind::Index)) {
                MemberCache& c = cache ? *cache : local;
                LearnByRef(object, id, c);
                size_t position = i;
                if (!a.name.empty()) {
                    // A named argument's position, as the member answers it.
                    std::u16string member = name ? *name : std::u16string();
                    std::u16string argName = ToUtf16(a.name);
                    LPOLESTR pair[2] = {member.data(), argName.data()};
                    DISPID ids[2] = {DISPID_UNKNOWN, DISPID_UNKNOWN};
                    // When the member does not know the name, the position becomes SIZE_MAX, which
                    // lies outside the list of parameters, so the argument goes by value and
                    // Invoke reports the unknown name.
                    position = SUCCEEDED(object->GetIDsOfNames(IID_NULL, pair, 2, 0, ids)) && ids[1] >= 0
                                   ? static_cast<size_t>(ids[1])
                                   : SIZE_MAX;
                }
                const bool paramByRef = c.byRefAll || (position < c.byRef.size() && c.byRef[position]);
                Value value;
                RefArg r;
                if (paramByRef && RefArgOf(f, a.expr.get(), r, value)) {
                    // The two lists are made at the first by-reference argument, so calls without
                    // one allocate neither, and an empty refs later means that nothing went by
                    // reference.
                    if (refs.empty()) {
                        refs.resize(args.size());
                        passByRef.assign(args.size(), 0);
                    }
                    refs[i] = std::move(r);
                    passByRef[i] = 1;
                    values.push_back(std::move(value));
                    continue;
                }
            }
        }
        values.push_back(a.expr ? a.expr->Eval(f) : Value::Missing());
    }
    try {
        Value result = Invoke(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, values,
                              named ? &names : nullptr, name, refs.empty() ? nullptr : &passByRef);
        // Values are written back only after a call that worked; when it fails, the macro's
        // variables keep what they had.
        for (size_t i = 0; i < refs.size(); ++i)
            if (passByRef[i])
                WriteBackArg(f, refs[i], std::move(values[i]));
        return result;
    } catch (const RtError& e) {
        // Only a wrong number of arguments leads to the second attempt, and only when there were
        // some and none had a name. Other errors are the member's own and go to the macro.
        if (e.hresult != DISP_E_BADPARAMCOUNT || args.empty() || named)
            throw;
    }
    std::vector<Value> none;
    Value inner = Invoke(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, nullptr, name);
    if (inner.IsArray()) {
        return ReadElement(f, ArrayOf(&inner), args);
    }
    // The second step of o.Items(2) when Items takes no parameters: it has been read without
    // arguments, and 2 now goes to the default member of what it returned.
    return Invoke(ToObject(inner), DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, values);
}

Value IndexValue(Frame& f, Value& target, const std::vector<Arg>& args)
{
    if (target.IsArray() || target.v.vt == (VT_BYREF | VT_VARIANT))
        return ReadElement(f, ArrayOf(&target), args);
    if (target.v.vt == VT_DISPATCH)
        return InvokeWithArgs(ToObject(target), DISPID_VALUE, nullptr, f, args);
    // Empty parentheses after a plain value change nothing; with an index there is nothing to
    // apply it to.
    if (args.empty())
        return target;
    Throw(kErrTypeMismatch);
}

IDispatch* CreateObjectOf(const CLSID& clsid)
{
    IDispatch* object = nullptr;
    // The object is made in this process only. The reference obtained belongs to the caller, which
    // puts it into a Value.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&object));
    if (FAILED(hr) || !object)
        Throw(kErrCantCreateObject);
    return object;
}

} // namespace

// ---- names

Value* NameExpr::Ref(Frame& f)
{
    // A null result tells callers that the name is no variable: it then cannot be passed by
    // reference, read in place or assigned through a pointer. The pointer given otherwise leads to
    // the live value.
    switch (nk) {
    case NameKind::Local:
        return f.slots[slot];
    case NameKind::ModuleVar:
        return &module->values[static_cast<size_t>(slot)];
    case NameKind::FuncResult:
        return &f.result;
    default:
        return nullptr;
    }
}

Value NameExpr::Eval(Frame& f)
{
    switch (nk) {
    case NameKind::Local:
        return *f.slots[slot];
    case NameKind::ModuleVar:
        return module->values[static_cast<size_t>(slot)];
    case NameKind::FuncResult:
        return f.result;
    case NameKind::Const:
        return constValue;
    case NameKind::Proc:
        // A name alone calls the procedure with each argument missing: optional parameters take
        // their defaults and a required one raises the error for it.
        return CallUser(f, *proc, std::vector<Expr*>(proc->params.size(), nullptr));
    case NameKind::Builtin:
        return CallBuiltin(f, builtin, std::vector<Expr*>(Builtin(builtin).params.size(), nullptr));
    case NameKind::Global:
        return Value::Obj(GlobalAt(f, global));
    case NameKind::GlobalMember: {
        std::vector<Value> none;
        return Invoke(GlobalAt(f, global), dispid, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, nullptr,
                      &wname);
    }
    case NameKind::ErrObject:
        // Err used as a value gives the error number.
        return Value::I4(f.engine->errNumber);
    case NameKind::Nothing:
        return Value::Obj(nullptr);
    default:
        Throw(kErrNotDefined, ErrorText(kErrNotDefined) + ": " + name);
    }
}

// ---- members

Value* MemberExpr::Ref(Frame&)
{
    if (module && moduleVarSlot >= 0)
        return &module->values[static_cast<size_t>(moduleVarSlot)];
    return nullptr;
}

Value MemberExpr::Eval(Frame& f)
{
    // The cases settled when the names were linked come first: a constant, a procedure, another
    // module's variable and the members of Err need no object at all. What is left is a record in
    // place or a call to an object.
    if (isConst)
        return constValue;
    if (proc)
        return CallUser(f, *proc, std::vector<Expr*>(proc->params.size(), nullptr));
    if (module && moduleVarSlot >= 0)
        return module->values[static_cast<size_t>(moduleVarSlot)];
    if (errMember != ErrMember::None) {
        Engine::Impl& e = *f.engine;
        switch (errMember) {
        case ErrMember::Number:
            return Value::I4(e.errNumber);
        case ErrMember::Description:
            return Value::Str(e.errDescription);
        case ErrMember::Source:
            return Value::Str(e.errSource);
        case ErrMember::Clear:
            e.ClearErr();
            return {};
        case ErrMember::HelpFile:
            return Value::Str("");
        case ErrMember::HelpContext:
        case ErrMember::LastDllError:
            return Value::I4(0);
        default:
            Throw(kErrArgNotOptional);
        }
    }
    if (recordMaybe) {
        RecordPlace place;
        if (PlaceOf(f, object.get(), place))
            return ReadMember(*this, place);
    }
    // Held in a variable of its own so that the object outlives the call, even if it came from a
    // temporary expression.
    Value obj = object->Eval(f);
    IDispatch* d = ToObject(obj);
    DISPID id = MemberId(d, wname, cache);
    std::vector<Value> none;
    return Invoke(d, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, nullptr, &wname);
}

// ---- calls

Value CallExpr::Eval(Frame& f)
{
    // Nested expressions and calls come through here again and again; the check ends runaway
    // recursion with an error while there is still stack left.
    CheckStack(f.engine->stackFloor);
    switch (ck) {
    case CallKind::Proc:
        return CallUser(f, *proc, bound);
    case CallKind::Builtin:
        return CallBuiltin(f, builtin, bound);
    case CallKind::Index: {
        Value* target = LocalOf(f, callee.get());
        if (!target)
            target = callee->Ref(f);
        if (!target)
            Throw(kErrTypeMismatch);
        // The element is read from the variable itself, without taking the whole array as a value
        // first.
        if (target->IsArray() || target->v.vt == (VT_BYREF | VT_VARIANT))
            return ReadElement(f, ArrayOf(target), args);
        // Indexed as a value of its own, so that an assignment to the variable while the object's
        // member runs does not change what is being indexed.
        Value copy = *target;
        return IndexValue(f, copy, args);
    }
    case CallKind::Member: {
        auto& m = *static_cast<MemberExpr*>(callee.get());
        if (m.recordMaybe) {
            RecordPlace place;
            if (PlaceOf(f, m.object.get(), place))
                return ReadMemberElement(f, m, place, args);
        }
        Value obj = m.object->Eval(f);
        IDispatch* d = ToObject(obj);
        DISPID id = MemberId(d, m.wname, m.cache);
        // The member's cache goes along, because besides the id it keeps which parameters are by
        // reference.
        return InvokeWithArgs(d, id, &m.wname, f, args, &m.cache);
    }
    case CallKind::GlobalMember: {
        auto& n = *static_cast<NameExpr*>(callee.get());
        return InvokeWithArgs(GlobalAt(f, n.global), n.dispid, &n.wname, f, args, &n.cache);
    }
    case CallKind::GlobalDefault: {
        auto& n = *static_cast<NameExpr*>(callee.get());
        return InvokeWithArgs(GlobalAt(f, n.global), DISPID_VALUE, nullptr, f, args, &n.cache);
    }
    case CallKind::Default: {
        Value target = callee->Eval(f);
        return IndexValue(f, target, args);
    }
    case CallKind::ErrRaise: {
        RtError e;
        e.number = ToLong(bound[0]->Eval(f));
        if (bound.size() > 1 && bound[1])
            e.source = ToText(bound[1]->Eval(f));
        // Without a description the standard text for the number is used. The error then travels
        // like one from the engine and reaches Trap in the procedure that raised it.
        if (bound.size() > 2 && bound[2])
            e.text = ToText(bound[2]->Eval(f));
        else
            e.text = ErrorText(e.number);
        throw e;
    }
    case CallKind::ErrClear:
        f.engine->ClearErr();
        return {};
    default:
        Throw(kErrNotDefined);
    }
}

// ---- assignment

namespace
{
// The engine keeps every array as Variants; an array variable declared with a numeric type is
// handed to an object as an array of that type (a pixel accessor, for one, takes no Variants).
Value TypedArrayOf(Value value, VARTYPE type)
{
    // Arrays that are already typed, other values, and types outside the list below pass through
    // unchanged.
    if (value.v.vt != (VT_ARRAY | VT_VARIANT) || !value.v.parray)
        return value;
    if (type != VT_UI1 && type != VT_I2 && type != VT_I4 && type != VT_R4 && type != VT_R8)
        return value;
    SAFEARRAY* from = value.v.parray;
    const UINT dims = SafeArrayGetDim(from);
    if (dims == 0 || dims > 8)
        return value;
    SAFEARRAYBOUND b[8];
    for (UINT d = 0; d < dims; ++d) {
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(from, d + 1, &lower);
        SafeArrayGetUBound(from, d + 1, &upper);
        b[d].lLbound = lower;
        // An array with bounds 0 To -1 gives 0 elements; in 64 bits the sum cannot overflow on the
        // way.
        b[d].cElements = static_cast<ULONG>(static_cast<long long>(upper) - lower + 1);
    }
    SAFEARRAY* to = SafeArrayCreate(type, dims, b);
    if (!to)
        Throw(kErrOutOfMemory);
    const ULONG count = lw::SafeArrayElementCount(from);
    const UINT size = SafeArrayGetElemsize(to);
    VARIANT* source = nullptr;
    char* target = nullptr;
    SafeArrayAccessData(from, reinterpret_cast<void**>(&source));
    SafeArrayAccessData(to, reinterpret_cast<void**>(&target));
    HRESULT hr = S_OK;
    // Both arrays have the same bounds in the same order, so element k of one belongs at position
    // k of the other and one flat loop serves all dimensions.
    for (ULONG k = 0; k < count && SUCCEEDED(hr); ++k) {
        VARIANT element;
        VariantInit(&element);
        hr = VariantChangeType(&element, &source[k], 0, type);
        if (SUCCEEDED(hr))
            std::memcpy(target + static_cast<size_t>(k) * size, &element.bVal, size);
    }
    SafeArrayUnaccessData(to);
    SafeArrayUnaccessData(from);
    // If one element does not convert, the object gets the Variant array as it was rather than an
    // error.
    if (FAILED(hr)) {
        SafeArrayDestroy(to);
        return value;
    }
    Value r;
    r.v.vt = VT_ARRAY | type;
    r.v.parray = to;
    return r;
}

// The declared type of the array variable an expression names; VT_EMPTY for anything else.
VARTYPE DeclaredArrayType(Frame& f, Expr* e)
{
    Node* node = AsNode(e);
    if (!node || node->kind != NodeKind::Name)
        return VT_EMPTY;
    auto& n = *static_cast<NameExpr*>(node);
    if (n.nk == NameKind::Local)
        return f.proc->locals[static_cast<size_t>(n.slot)].isArray
                   ? f.proc->locals[static_cast<size_t>(n.slot)].type
                   : VT_EMPTY;
    if (n.nk == NameKind::ModuleVar)
        return n.module->vars[static_cast<size_t>(n.slot)].isArray
                   ? n.module->vars[static_cast<size_t>(n.slot)].type
                   : VT_EMPTY;
    return VT_EMPTY;
}
} // namespace

void Store(Frame& f, Expr* targetExpr, Value value, bool isSet, VARTYPE arrayType)
{
    // isSet tells Set from a plain assignment, and arrayType is the declared type of an array on
    // the right, which matters only when the value goes to an object. The target's kind decides
    // between storing in memory and a property put.
    Node* target = AsNode(targetExpr);
    if (isSet && !value.IsObject())
        Throw(kErrObjectRequired);
    // Let of an object: its default value, except that an object's property is given the object
    // itself with a property put, as a COM caller does (the property takes the value it needs).
    const bool objectLet = !isSet && value.v.vt == VT_DISPATCH;
    // Called in each branch whose target lies in the engine's own memory; the branches that end in
    // a property put do not call it and pass the object on. After the first call the value is
    // usually no object, so calling it again does no harm.
    auto valueOfObject = [&] {
        if (objectLet && value.v.vt == VT_DISPATCH)
            value = DefaultValue(value);
    };
    if (objectLet && target->kind != NodeKind::Member && target->kind != NodeKind::Call) {
        // A plain assignment of an object to a variable declared As Object is an error: without
        // Set it would mean the default member of what the variable holds.
        if (target->kind == NodeKind::Name && DeclaredType(f, *static_cast<NameExpr*>(target)) == VT_DISPATCH)
            Throw(kErrObjectNotSet);
        valueOfObject();
    }
    switch (target->kind) {
    case NodeKind::Name: {
        auto& n = *static_cast<NameExpr*>(target);
        switch (n.nk) {
        case NameKind::Local: {
            Value& slot = *f.slots[n.slot];
            const Variable& declared = f.proc->locals[static_cast<size_t>(n.slot)];
            VARTYPE t = declared.type;
            if (t == VT_RECORD && !declared.isArray) {
                if (isSet)
                    Throw(kErrTypeMismatch);
                StoreRecord(slot.v, declared.record, std::move(value));
                return;
            }
            // A Variant takes anything and an equal type needs no conversion, so the value moves
            // in as it is; this covers Set into an object variable too.
            if (t == VT_EMPTY || t == value.v.vt)
                slot = std::move(value);
            else {
                // Set belongs to object variables and plain assignment to the others; each mix has
                // its own error.
                if (isSet != (t == VT_DISPATCH))
                    Throw(isSet ? kErrTypeMismatch : kErrObjectNotSet);
                slot = Coerce(std::move(value), t);
            }
            return;
        }
        case NameKind::FuncResult:
            if (f.proc->resultType == VT_RECORD) {
                if (isSet)
                    Throw(kErrTypeMismatch);
                StoreRecord(f.result.v, f.proc->resultRecord, std::move(value));
                return;
            }
            if (isSet != (f.proc->resultType == VT_DISPATCH) && f.proc->resultType != VT_EMPTY)
                Throw(kErrTypeMismatch);
            f.result = Coerce(std::move(value), f.proc->resultType);
            return;
        case NameKind::ModuleVar: {
            Variable& v = n.module->vars[static_cast<size_t>(n.slot)];
            if (v.type == VT_RECORD && !v.isArray) {
                if (isSet)
                    Throw(kErrTypeMismatch);
                StoreRecord(n.module->values[static_cast<size_t>(n.slot)].v, v.record, std::move(value));
                return;
            }
            if (v.type != VT_EMPTY && isSet != (v.type == VT_DISPATCH))
                Throw(isSet ? kErrTypeMismatch : kErrObjectNotSet);
            n.module->values[static_cast<size_t>(n.slot)] = Coerce(std::move(value), v.type);
            // The variable may now hold another object, so its event handlers have to be connected
            // anew, after the new value is in place.
            if (v.withEvents)
                ConnectEvents(*f.engine, *n.module, n.slot);
            return;
        }
        case NameKind::GlobalMember: {
            std::vector<Value> args;
            args.push_back(TypedArrayOf(std::move(value), arrayType));
            Invoke(GlobalAt(f, n.global), n.dispid, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                   args, nullptr, &n.wname);
            return;
        }
        default:
            Throw(kErrInvalidCall, "Invalid assignment to " + n.name);
        }
    }
    case NodeKind::Member: {
        auto& m = *static_cast<MemberExpr*>(target);
        // These targets are the engine's own and have no property put, so an object is reduced to
        // its default value first.
        if ((m.module && m.moduleVarSlot >= 0) || m.errMember != ErrMember::None || m.recordMaybe)
            valueOfObject();
        if (m.module && m.moduleVarSlot >= 0) {
            m.module->values[static_cast<size_t>(m.moduleVarSlot)] =
                Coerce(std::move(value), m.module->vars[static_cast<size_t>(m.moduleVarSlot)].type);
            return;
        }
        if (m.errMember != ErrMember::None) {
            Engine::Impl& e = *f.engine;
            switch (m.errMember) {
            case ErrMember::Number:
                e.errNumber = ToLong(value);
                return;
            case ErrMember::Description:
                e.errDescription = ToText(value);
                return;
            case ErrMember::Source:
                e.errSource = ToText(value);
                return;
            default:
                Throw(kErrWrongArgCount);
            }
        }
        if (m.recordMaybe) {
            RecordPlace place;
            if (PlaceOf(f, m.object.get(), place)) {
                const RecordDesc::Field& field = FieldOfMember(m, *place.desc);
                // Set needs a field that can hold an object; a Variant can as well.
                if (isSet && field.type.vt != VT_DISPATCH && field.type.vt != VT_VARIANT)
                    Throw(kErrTypeMismatch);
                WriteRecordField(field.type, place.data + field.offset, value);
                return;
            }
        }
        Value obj = m.object->Eval(f);
        IDispatch* d = ToObject(obj);
        DISPID id = MemberId(d, m.wname, m.cache);
        std::vector<Value> args;
        args.push_back(TypedArrayOf(std::move(value), arrayType));
        if (isSet) {
            try {
                Invoke(d, id, DISPATCH_PROPERTYPUTREF, args, nullptr, &m.wname);
                return;
            } catch (const RtError& e) {
                // Many objects offer only the plain put, even for object values. When the member
                // exists but not in the Set form, the put below is tried; the arguments are still
                // intact, as Invoke passes copies of their bits.
                if (e.hresult != DISP_E_MEMBERNOTFOUND)
                    throw;
            }
        }
        Invoke(d, id, DISPATCH_PROPERTYPUT, args, nullptr, &m.wname);
        return;
    }
    case NodeKind::Call: {
        auto& c = *static_cast<CallExpr*>(target);
        IDispatch* d = nullptr;
        DISPID id = DISPID_VALUE;
        const std::u16string* name = nullptr;
        // Keeps the object behind d alive until the put is done, though its variable may be
        // assigned while the arguments are evaluated.
        Value holder;
        switch (c.ck) {
        case CallKind::Index: {
            auto& n = *static_cast<NameExpr*>(c.callee.get());
            Value* var = LocalOf(f, &n);
            if (!var)
                var = c.callee->Ref(f);
            if (var && (var->IsArray() || var->v.vt == (VT_BYREF | VT_VARIANT))) {
                valueOfObject();
                const VARTYPE declared = DeclaredType(f, n);
                // An element of an array of records is overwritten in place. Its own description
                // is passed on, so StoreRecord copies into the record that is there instead of
                // replacing it.
                if (declared == VT_RECORD) {
                    VARTYPE vt = VT_EMPTY;
                    LONG idx[8];
                    VARIANT* element = ElementOf(f, ArrayOf(var), c.args, vt, idx);
                    RecordPlace place;
                    if (isSet || !element || !PlaceOfVariant(element, place))
                        Throw(kErrTypeMismatch);
                    StoreRecord(*element, place.info, std::move(value));
                    return;
                }
                WriteElement(f, ArrayOf(var), c.args, std::move(value), declared);
                return;
            }
            // What remains is an object whose default member takes the index. An Empty variable is
            // an array not yet dimensioned, hence the subscript error.
            if (!var || var->v.vt != VT_DISPATCH)
                Throw(var && var->IsEmpty() ? kErrSubscript : kErrTypeMismatch);
            holder = *var;
            d = ToObject(holder);
            break;
        }
        case CallKind::Member: {
            auto& m = *static_cast<MemberExpr*>(c.callee.get());
            RecordPlace place;
            if (m.recordMaybe && PlaceOf(f, m.object.get(), place)) {
                valueOfObject();
                const RecordDesc::Field& field = FieldOfMember(m, *place.desc);
                // Only a fixed array in the record can be assigned through an index here; for
                // other fields r.f(1) = x is refused.
                if (!field.type.elements)
                    Throw(kErrInvalidCall, "Function call on left-hand side of assignment");
                WriteRecordField(ElementType(field.type),
                                 FieldElement(f, field, place.data + field.offset, c.args), value);
                return;
            }
            holder = m.object->Eval(f);
            d = ToObject(holder);
            id = MemberId(d, m.wname, m.cache);
            name = &m.wname;
            break;
        }
        case CallKind::GlobalMember:
        case CallKind::GlobalDefault: {
            auto& n = *static_cast<NameExpr*>(c.callee.get());
            d = GlobalAt(f, n.global);
            // For an indexed global object the id stays DISPID_VALUE, so the value goes to its
            // default member.
            if (c.ck == CallKind::GlobalMember) {
                id = n.dispid;
                name = &n.wname;
            }
            break;
        }
        case CallKind::Default: {
            holder = c.callee->Eval(f);
            if (holder.IsArray()) {
                valueOfObject();
                WriteElement(f, ArrayOf(&holder), c.args, std::move(value), VT_EMPTY);
                return; // an element of a temporary array: VBA drops it too
            }
            d = ToObject(holder);
            break;
        }
        case CallKind::Builtin:
            if (SameName(Builtin(c.builtin).name, "Mid")) {
                valueOfObject();
                MidStatement(f, c, std::move(value));
                return;
            }
            [[fallthrough]];
        default:
            Throw(kErrInvalidCall, "Function call on left-hand side of assignment");
        }
        bool named = HasNames(c.args);
        std::vector<std::string> names;
        std::vector<Value> args = EvalArgs(f, c.args, named ? &names : nullptr);
        // The new value goes last, where Invoke expects it for a put. If there are names, an empty
        // one is added so that the two lists keep the same length.
        args.push_back(TypedArrayOf(std::move(value), arrayType));
        if (named)
            names.push_back({});
        Invoke(d, id, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args, named ? &names : nullptr,
               name);
        return;
    }
    default:
        Throw(kErrInvalidCall, "Invalid assignment");
    }
}

// ---- operators

Value UnaryExpr::Eval(Frame& f)
{
    CheckStack(f.engine->stackFloor);
    Value v = e->Eval(f);
    // Parentheses are answered before Scalar is applied, so an object in parentheses is still an
    // object.
    if (op == UnOp::Paren)
        return v;
    Value temp;
    const Value& x = Scalar(v, temp);
    if (x.v.vt == VT_NULL)
        return x;
    if (op == UnOp::Not) {
        // Not on a Boolean stays Boolean; on numbers it inverts the bits, so Not 5 is -6. A Byte
        // gives an Integer, since the result may be negative.
        if (x.v.vt == VT_BOOL)
            return Value::Bool(!x.v.boolVal);
        return Integral(~ToLong(x), !Narrow(x.v.vt));
    }
    if (op == UnOp::Plus)
        return x;
    Value r;
    switch (x.v.vt) {
    case VT_I4:
        // Negated in 64 bits, because the lowest Long has no positive partner: -(-2147483648)
        // becomes the Double 2147483648. In the same way the Integer -32768 gives the Long 32768.
        r = IntegerResult(-static_cast<long long>(x.v.lVal));
        break;
    case VT_I2:
        r = IntegerResult(-static_cast<long long>(x.v.iVal), false);
        break;
    case VT_BOOL:
        return Value::I2(x.v.boolVal ? 1 : 0);
    case VT_EMPTY:
        return Value::I2(0);
    case VT_R8:
        return Value::R8(-x.v.dblVal);
    default:
        if (x.IsArray() || x.IsObject())
            Throw(kErrTypeMismatch);
        return Value::R8(-ToDouble(x));
    }
    // For operands of declared type, growing is not allowed: where a Variant would become a Long
    // or a Double, this raises an overflow.
    if (strict && r.v.vt != x.v.vt)
        Throw(kErrOverflow);
    return r;
}

// An operand read in place when it is a literal or a variable (no copy of a string or object),
// else evaluated into temp.
inline const Value* Operand(Frame& f, const ExprPtr& e, Value& temp)
{
    Node* n = AsNode(e.get());
    if (n->kind == NodeKind::Literal)
        return &static_cast<LiteralExpr*>(n)->value;
    // The pointer may lead to the literal, to the live variable or to temp, so temp has to outlive
    // its use and the value must not be changed through it.
    if (const Value* r = LocalOf(f, n))
        return r;
    if (const Value* r = e->Ref(f))
        return r;
    temp = e->Eval(f);
    return &temp;
}

namespace
{

// "a & b & c ...": the pieces of a chain of concatenations (nested to the left), evaluated from the
// left and joined into one new string; whole numbers (CStr of one too) are written without a
// string of their own. Null pieces are empty; only pieces all Null give Null.
Value ConcatChain(Frame& f, BinaryExpr& top)
{
    constexpr size_t kMaxPieces = 16; // a longer chain joins its left part first
    Expr* pieces[kMaxPieces];
    size_t count = 0;
    BinaryExpr* at = &top;
    for (;;) {
        // The tree of a & b & c is ((a & b) & c), so walking down the left side collects c, b, a.
        // The order is turned round again below.
        pieces[count++] = at->b.get();
        Node* left = AsNode(at->a.get());
        // One place is kept for the leftmost piece. In a chain of 20 pieces the last 15 are
        // collected and the rest becomes the 16th, which comes back here through its own Eval.
        if (count + 1 < kMaxPieces && left->kind == NodeKind::Binary &&
            static_cast<BinaryExpr*>(left)->op == BinOp::Concat) {
            at = static_cast<BinaryExpr*>(left);
            continue;
        }
        pieces[count++] = at->a.get();
        break;
    }
    struct Piece {
        const Value* value = nullptr;
        Value temp, text;
        bool cstr = false;
    };
    // Variables are read in place only when no piece can change them (literals, variables and CStr
    // of those); otherwise each takes its value when its turn comes, as the operators did.
    auto plain = [](Node* n) {
        return n->kind == NodeKind::Literal ||
               (n->kind == NodeKind::Name && (static_cast<NameExpr*>(n)->nk == NameKind::Local ||
                                              static_cast<NameExpr*>(n)->nk == NameKind::ModuleVar ||
                                              static_cast<NameExpr*>(n)->nk == NameKind::Const));
    };
    // Decided for the chain as a whole: in s & F() & s the function might change s, so then each
    // piece is evaluated in its turn.
    bool inPlace = true;
    for (size_t k = 0; k < count && inPlace; ++k) {
        Node* n = AsNode(pieces[k]);
        if (n->kind == NodeKind::Call) {
            auto& c = *static_cast<CallExpr*>(n);
            inPlace = c.ck == CallKind::Builtin && c.bound.size() == 1 && c.bound[0] &&
                      SameName(Builtin(c.builtin).name, "CStr") && plain(AsNode(c.bound[0]));
        } else
            inPlace = plain(n);
    }
    Piece got[kMaxPieces];
    for (size_t k = 0; k < count; ++k) {
        Piece& p = got[k];
        // Counting back from the end restores the written order, so functions in the chain run
        // from left to right.
        Node* n = AsNode(pieces[count - 1 - k]);
        if (n->kind == NodeKind::Call) {
            auto& c = *static_cast<CallExpr*>(n);
            if (c.ck == CallKind::Builtin && c.bound.size() == 1 && c.bound[0] &&
                SameName(Builtin(c.builtin).name, "CStr")) {
                // The argument of CStr is kept instead of its text; a whole number can then be
                // written into the digit buffer below without making a string.
                p.cstr = true;
                p.temp = c.bound[0]->Eval(f);
                p.value = &p.temp;
                continue;
            }
        }
        if (n->kind == NodeKind::Literal)
            p.value = &static_cast<LiteralExpr*>(n)->value;
        else if (const Value* r = inPlace ? LocalOf(f, n) : nullptr)
            p.value = r;
        else if (const Value* r = inPlace ? n->Ref(f) : nullptr)
            p.value = r;
        else {
            p.temp = n->Eval(f);
            p.value = &p.temp;
        }
    }
    // The texts, once every piece is evaluated.
    std::u16string_view views[kMaxPieces];
    // The views point into these buffers, into the variables or into the pieces, all of which must
    // stay unchanged until JoinedAll has copied the characters.
    std::u16string texts[kMaxPieces];
    char16_t digits[kMaxPieces][24];
    bool allNull = true;
    for (size_t k = 0; k < count; ++k) {
        Piece& p = got[k];
        const Value* v = p.value;
        // A Null is left as an empty view. Inside CStr it does not count as a Null piece and goes
        // on to the conversion.
        if (!p.cstr && v->v.vt == VT_NULL)
            continue;
        size_t length = 0;
        if (v->v.vt == VT_BSTR) {
            views[k] = std::u16string_view(reinterpret_cast<const char16_t*>(v->v.bstrVal),
                                           SysStringLen(v->v.bstrVal));
        } else if (IntegerText(*v, digits[k], length)) {
            views[k] = std::u16string_view(digits[k], length);
        } else if (p.cstr) {
            texts[k] = ToText16(*v);
            views[k] = texts[k];
        } else {
            // Any other value as the operator gives it (an object's default value, a reference).
            static const Value kEmpty = Value::Str16(u"");
            p.text = Binary(BinOp::Concat, *v, kEmpty);
            if (p.text.v.vt == VT_NULL)
                continue;
            views[k] = std::u16string_view(reinterpret_cast<const char16_t*>(p.text.v.bstrVal),
                                           SysStringLen(p.text.v.bstrVal));
        }
        allNull = false;
    }
    if (allNull) {
        Value null;
        null.v.vt = VT_NULL;
        return null;
    }
    return Value::JoinedAll(views, count);
}

} // namespace

Value BinaryExpr::Eval(Frame& f)
{
    // Operands are read in place where possible and IntegralBinary is tried before the general
    // Binary. With strict set the result must keep its static type: two Integers, 30000 + 30000,
    // give the Long 60000, which is then an overflow, while the same values in Variants are
    // allowed to grow.
    CheckStack(f.engine->stackFloor);
    if (op == BinOp::Concat)
        return ConcatChain(f, *this);
    Value ta, tb;
    const Value* ra = Operand(f, a, ta);
    const Value* rb = Operand(f, b, tb);
    Value r;
    if (!IntegralBinary(op, *ra, *rb, r))
        r = Binary(op, *ra, *rb, text);
    // Typed operands keep their type: a result that had to grow is an overflow.
    if (strict && r.v.vt != staticType &&
        ((staticType == VT_I2 && r.v.vt == VT_I4) || (staticType == VT_I4 && r.v.vt == VT_R8)))
        Throw(kErrOverflow);
    return r;
}

Value CaseExpr::Eval(Frame& f)
{
    // The subject was evaluated once and kept in a slot, so its side effects do not repeat for
    // each clause. The clauses are tried in order, and those after the first match are not
    // evaluated.
    const Value& subject = *f.slots[slot];
    for (auto& c : clauses) {
        Value a = c.a->Eval(f);
        bool match = false;
        if (c.kind == 0)
            match = CompareValues(subject, a, text) == 0;
        else if (c.kind == 1) {
            Value b = c.b->Eval(f);
            // Case 1 To 5 with the subject 3: lo is 1 and hi is -1, so it matches. A Null on
            // either side gives 2, which has to be excluded, as lo >= 0 would accept it.
            int lo = CompareValues(subject, a, text), hi = CompareValues(subject, b, text);
            match = lo != 2 && hi != 2 && lo >= 0 && hi <= 0;
        } else {
            Value r = Binary(c.op, subject, a, text);
            // A comparison with Null gives Null rather than a Boolean and so counts as no match.
            match = r.v.vt == VT_BOOL && r.v.boolVal;
        }
        if (match)
            return Value::Bool(true);
    }
    return Value::Bool(false);
}

Value NewExpr::Eval(Frame&)
{
    IDispatch* object = CreateObjectOf(clsid);
    Value r;
    // The reference from creation moves into the Value, which releases it; no further one is
    // added.
    r.v.vt = VT_DISPATCH;
    r.v.pdispVal = object;
    return r;
}

// ---- arrays

namespace
{
SAFEARRAY* MakeArray(Frame& f, const std::vector<ExprPtr>& bounds, int optionBase, VARTYPE type,
                     IRecordInfo* record = nullptr)
{
    // The bounds come in pairs, lower before upper; a lower bound left out is null and takes the
    // module's Option Base.
    size_t dims = bounds.size() / 2;
    if (dims == 0 || dims > 8)
        Throw(kErrSubscript);
    SAFEARRAYBOUND b[8];
    for (size_t i = 0; i < dims; ++i) {
        LONG lower = bounds[2 * i] ? ToLong(bounds[2 * i]->Eval(f)) : optionBase;
        LONG upper = ToLong(bounds[2 * i + 1]->Eval(f));
        // An upper bound one below the lower is allowed and makes an array without elements;
        // anything lower is a subscript error.
        if (upper < lower - 1)
            Throw(kErrSubscript);
        b[i].lLbound = lower;
        b[i].cElements = static_cast<ULONG>(static_cast<long long>(upper) - lower + 1);
    }
    // The whole size, checked before anything is taken (a product past 64 bits is too much too).
    unsigned __int128 bytes = sizeof(VARIANT);
    for (size_t i = 0; i < dims; ++i) {
        bytes *= b[i].cElements;
        if (bytes > (unsigned __int128)SIZE_MAX)
            Throw(kErrOutOfMemory);
    }
    CheckAllocation(static_cast<size_t>(bytes));
    // A stop asked for by now ends the macro before the memory is taken, when there is still
    // nothing to release.
    PollWithinStatement();
    // The elements are Variants whatever the declared type; that is what lets ElementOf use its
    // fast path. The declared type shows in the starting values below and in the conversion that
    // WriteElement makes.
    SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, static_cast<UINT>(dims), b);
    if (!psa)
        Throw(kErrOutOfMemory);
    if (type == VT_RECORD) {
        ULONG size = 0;
        if (record)
            record->GetSize(&size);
        CheckAllocation(
            static_cast<size_t>(std::min<unsigned __int128>(bytes / sizeof(VARIANT) * size, SIZE_MAX)));
    }
    if (type != VT_EMPTY && type != VT_VARIANT) {
        Value init = type == VT_RECORD ? NewRecord(record) : DefaultOf(type);
        VARIANT* data = nullptr;
        SafeArrayAccessData(psa, reinterpret_cast<void**>(&data));
        ULONG count = lw::SafeArrayElementCount(psa);
        try {
            for (ULONG k = 0; k < count; ++k) {
                // Filling a large array is one statement, so it looks for a stop itself from time
                // to time. That may throw, hence the handler below, which unlocks and destroys the
                // array.
                if (k % kPollPiece == kPollPiece - 1)
                    PollWithinStatement();
                VariantCopy(&data[k], &init.v);
            }
        } catch (...) {
            SafeArrayUnaccessData(psa);
            SafeArrayDestroy(psa);
            throw;
        }
        SafeArrayUnaccessData(psa);
    }
    return psa;
}

void PutArray(Value& into, SAFEARRAY* psa)
{
    // The old content is released first, then the Value takes over the array; the caller must not
    // destroy it afterwards.
    into.Clear();
    into.v.vt = VT_ARRAY | VT_VARIANT;
    into.v.parray = psa;
}

// Copies the elements both arrays have (same number of dimensions).
void CopyOverlap(SAFEARRAY* from, SAFEARRAY* to)
{
    UINT dims = SafeArrayGetDim(to);
    if (SafeArrayGetDim(from) != dims)
        Throw(kErrSubscript);
    LONG lo[8], hi[8], idx[8];
    for (UINT d = 0; d < dims; ++d) {
        LONG l1, u1, l2, u2;
        SafeArrayGetLBound(from, d + 1, &l1);
        SafeArrayGetUBound(from, d + 1, &u1);
        SafeArrayGetLBound(to, d + 1, &l2);
        SafeArrayGetUBound(to, d + 1, &u2);
        // Only indices valid in both arrays are copied: from 1 To 3 into 0 To 5 these are 1 to 3.
        // If one dimension has nothing in common there is nothing to copy at all.
        lo[d] = std::max(l1, l2);
        hi[d] = std::min(u1, u2);
        if (lo[d] > hi[d])
            return;
        idx[d] = lo[d];
    }
    for (;;) {
        Value v;
        if (SUCCEEDED(lw::SafeArrayGetVariant(from, idx, &v.v)))
            lw::SafeArrayPutVariant(to, idx, &v.v);
        UINT d = 0;
        // Counts like an odometer: the first index moves on, and when it passes its end it goes
        // back to the start and the next one advances. When the last one has run over, all
        // combinations are done.
        while (d < dims && ++idx[d] > hi[d]) {
            idx[d] = lo[d];
            ++d;
        }
        if (d == dims)
            return;
    }
}
} // namespace

void MakeDeclared(Frame& f, const Variable& v, Value& into)
{
    if (!v.bounds.empty()) {
        // Variables declared outside a procedure have no module to ask through the frame, so their
        // arrays start at 0 unless a bound is written.
        int base = f.proc && f.proc->module ? f.proc->module->optionBase : 0;
        PutArray(into, MakeArray(f, v.bounds, base, v.type, v.record));
        return;
    }
    if (v.autoNew) {
        Engine::Impl& e = *f.engine;
        CLSID clsid{};
        // Classes the engine was given come before those registered in the system, so a name in
        // both means the engine's own.
        auto it = e.classes.find(Lower(v.className));
        if (it != e.classes.end())
            clsid = it->second;
        else {
            std::u16string wide = ToUtf16(v.className);
            if (FAILED(CLSIDFromProgID(wide.c_str(), &clsid)))
                Throw(kErrCantCreateObject);
        }
        into.Clear();
        into.v.vt = VT_DISPATCH;
        into.v.pdispVal = CreateObjectOf(clsid);
    }
}

// ---- procedures

namespace
{

Value Execute(Frame& f);
bool Trap(Frame& f, RtError& error);

// Memory the system would not give: error 7, trappable as any other error.
void OutOfMemoryIn(Frame& f)
{
    RtError error;
    error.number = kErrOutOfMemory;
    error.text = ErrorText(kErrOutOfMemory);
    // A throw from here leaves the catch clause of Execute and with it the procedure; the clauses
    // beside it do not see it, so the caller's Execute is next to deal with the error.
    if (!Trap(f, error))
        throw error;
}

Value CallUser(Frame& caller, Procedure& proc, const std::vector<Expr*>& bound)
{
    Engine::Impl& e = *caller.engine;
    CheckStack();
    size_t n = proc.locals.size();
    // Up to eight locals live on the stack, so a call of a small procedure allocates nothing for
    // them.
    Value localStorage[8];
    Value* localSlots[8];
    std::vector<Value> heapStorage;
    std::vector<Value*> heapSlots;
    Value* storage = localStorage;
    Value** slots = localSlots;
    if (n > 8) {
        heapStorage.resize(n);
        heapSlots.resize(n);
        storage = heapStorage.data();
        slots = heapSlots.data();
    }
    // Each slot first points at the procedure's own storage. A by-reference parameter is then
    // pointed at the caller's variable instead, so the code of the procedure writes there without
    // knowing.
    for (size_t i = 0; i < n; ++i)
        slots[i] = &storage[i];
    ElementsByRef elements{storage, {}};
    size_t params = proc.params.size();
    for (size_t i = 0; i < params; ++i) {
        const Param& p = proc.params[i];
        if (p.paramArray) {
            // The rest of the arguments as an array from 0.
            size_t count = bound.size() > i ? bound.size() - i : 0;
            // An entry that is null stands for an argument not given. CallProcedure pads its list
            // with such entries, so a single one means an empty array.
            if (count == 1 && !bound[i])
                count = 0; // no arguments at all
            SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
            for (size_t k = 0; k < count; ++k) {
                LONG idx = static_cast<LONG>(k);
                Value v = bound[i + k] ? bound[i + k]->Eval(caller) : Value::Missing();
                lw::SafeArrayPutVariant(psa, &idx, &v.v);
            }
            PutArray(storage[i], psa);
            break;
        }
        Expr* a = i < bound.size() ? bound[i] : nullptr;
        if (!a) {
            if (!p.optional)
                Throw(kErrArgNotOptional);
            // A Variant parameter without a default becomes a missing value, so that the procedure
            // can tell; a typed one gets the default of its type.
            storage[i] =
                p.defaultExpr ? p.defaultValue : (p.type == VT_EMPTY ? Value::Missing() : DefaultOf(p.type));
            continue;
        }
        if (p.type == VT_RECORD) {
            // A record goes by reference (a copy of an element, written back at the end).
            Value* ref = a->Ref(caller);
            // Only a record of the same type can be shared. Others go on to StoreRecord below,
            // which raises a type mismatch.
            if (ref && ref->v.vt == VT_RECORD && p.record->IsMatchingType(ref->v.brecVal.pRecInfo)) {
                slots[i] = ref;
                continue;
            }
            if (!ref && ElementByRef(caller, a, storage[i], elements, i)) {
                if (storage[i].v.vt != VT_RECORD || !p.record->IsMatchingType(storage[i].v.brecVal.pRecInfo))
                    Throw(kErrTypeMismatch, "ByRef argument type mismatch");
                continue;
            }
            Value v = ref ? *ref : a->Eval(caller);
            StoreRecord(storage[i].v, p.record, std::move(v));
            continue;
        }
        if (p.byRef) {
            Value* ref = a->Ref(caller);
            // The caller's variable is used directly only if the types agree; otherwise the
            // procedure could leave a value of the wrong type in it. A Long variable given to an
            // Integer parameter is converted and passed as a copy.
            if (ref && (p.type == VT_EMPTY || ref->v.vt == p.type)) {
                slots[i] = ref;
                continue;
            }
            if (p.type == VT_EMPTY && ElementByRef(caller, a, storage[i], elements, i))
                continue;
        }
        Value v = a->Eval(caller);
        // A parameter of a simple type gets the object's default value, as in an assignment;
        // Object and Variant parameters receive the object.
        if (p.type != VT_EMPTY && p.type != VT_DISPATCH && v.v.vt == VT_DISPATCH)
            v = DefaultValue(v);
        storage[i] = Coerce(std::move(v), p.type);
    }
    Frame f;
    f.engine = &e;
    f.proc = &proc;
    f.slots = slots;
    // The parameters come first among the locals, so the rest begins at params. Arrays are left
    // alone here, because their bounds may need evaluation and Execute does that when it reaches
    // their DimArray instruction.
    for (size_t i = params; i < n; ++i) {
        const Variable& v = proc.locals[i];
        if (!v.isArray && !v.isConst && v.type != VT_EMPTY)
            storage[i] = DefaultOfVariable(v);
    }
    if (proc.isFunction && proc.resultType == VT_RECORD)
        f.result = NewRecord(proc.resultRecord);
    else if (proc.isFunction && proc.resultType != VT_EMPTY)
        f.result = DefaultOf(proc.resultType);
    return Execute(f);
}

bool ForInRange(const Value& counter, const Value& end, const Value& step)
{
    if (counter.v.vt == VT_I4 && end.v.vt == VT_I4 && step.v.vt == VT_I4)
        return step.v.lVal >= 0 ? counter.v.lVal <= end.v.lVal : counter.v.lVal >= end.v.lVal;
    double c = ToDouble(counter), e = ToDouble(end), s = ToDouble(step);
    // The sign of the step gives the direction: 10 To 1 Step -3 goes on while the counter is at
    // least 1. A step of 0 counts as upward, so such a loop goes on for as long as the counter
    // does not pass the end.
    return s >= 0 ? c <= e : c >= e;
}

void StoreCounter(Frame& f, Expr* var, Value value)
{
    Store(f, var, std::move(value), false);
}

bool NextElement(Frame& f, Instr& in)
{
    // A loop uses two slots next to each other: the first holds the array or the enumerator, the
    // second the position in the array.
    Value& state = *f.slots[in.slot];
    Value& position = *f.slots[in.slot + 1];
    if (state.IsArray()) {
        SAFEARRAY* psa = lw::VariantArray(&state.v);
        ULONG count = lw::SafeArrayElementCount(psa);
        ULONG k = static_cast<ULONG>(position.v.lVal);
        if (k >= count)
            return false;
        UINT dims = SafeArrayGetDim(psa);
        LONG idx[8];
        ULONG rest = k;
        // The flat position is split into indices, the first dimension running fastest. In a 2 by
        // 3 array position 3 gives offset 1 in the first dimension and 3 / 2 = 1 in the second.
        for (UINT d = 0; d < dims && d < 8; ++d) {
            LONG lo, hi;
            SafeArrayGetLBound(psa, d + 1, &lo);
            SafeArrayGetUBound(psa, d + 1, &hi);
            ULONG size = static_cast<ULONG>(hi - lo + 1);
            idx[d] = lo + static_cast<LONG>(rest % size);
            rest /= size;
        }
        Value v;
        if (FAILED(lw::SafeArrayGetVariant(psa, idx, &v.v)))
            Throw(kErrSubscript);
        position.v.lVal = static_cast<LONG>(k + 1);
        // Objects are stored as Set does it; a plain assignment would put their default values
        // into the loop variable.
        bool isObject = v.IsObject();
        Store(f, in.a.get(), std::move(v), isObject);
        return true;
    }
    if (state.v.vt != VT_UNKNOWN || !state.v.punkVal)
        return false;
    auto* en = static_cast<IEnumVARIANT*>(state.v.punkVal);
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    HRESULT hr = en->Next(1, &item, &fetched);
    if (FAILED(hr))
        ThrowHresult(hr);
    // The enumerator says it is finished with a success code other than S_OK, so this is the
    // normal end of the loop, not an error.
    if (hr != S_OK || fetched != 1) {
        VariantClear(&item);
        return false;
    }
    Value v = Value::Take(item);
    if (v.v.vt == VT_UNKNOWN && v.v.punkVal) {
        IDispatch* d = nullptr;
        if (SUCCEEDED(v.v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)))) {
            // The new interface was obtained with a reference of its own, so the old one can be
            // released first. Items that offer no IDispatch stay as they are.
            v.Clear();
            v.v.vt = VT_DISPATCH;
            v.v.pdispVal = d;
        }
    }
    bool isObject = v.IsObject();
    Store(f, in.a.get(), std::move(v), isObject);
    return true;
}

void StartForEach(Frame& f, Instr& in)
{
    // The collection is evaluated once, when the loop starts; later passes use only the slots.
    Value collection = in.b->Eval(f);
    Value& state = *f.slots[in.slot];
    Value& position = *f.slots[in.slot + 1];
    state.Clear();
    if (collection.IsArray()) {
        state = std::move(collection);
        position = Value::I4(0);
        return;
    }
    IDispatch* d = ToObject(collection);
    std::vector<Value> none;
    Value en = Invoke(d, DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none);
    if (!en.IsObject() || !en.v.punkVal)
        Throw(kErrTypeMismatch);
    IEnumVARIANT* e = nullptr;
    if (FAILED(en.v.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e))) || !e)
        Throw(kErrTypeMismatch);
    // The reference from QueryInterface moves into the slot, which keeps the enumerator alive for
    // the length of the loop.
    state.v.vt = VT_UNKNOWN;
    state.v.punkVal = e;
}

void Print(Frame& f, Instr& in)
{
    std::string line;
    for (size_t i = 0; i < in.exprs.size(); ++i) {
        Value v = in.exprs[i]->Eval(f);
        std::string text = ToText(v);
        // Debug.Print writes positive numbers with a leading blank, as the Immediate window does.
        if (IsNumericType(v.v.vt) && v.v.vt != VT_BOOL && v.v.vt != VT_EMPTY && v.v.vt != VT_DATE &&
            !text.empty() && text[0] != '-')
            text = " " + text + " ";
        else if (IsNumericType(v.v.vt) && v.v.vt != VT_BOOL && v.v.vt != VT_EMPTY && v.v.vt != VT_DATE)
            text += " ";
        line += text;
        // A comma goes on to the next print zone of 14 columns.
        if (in.seps[i] == ',') {
            size_t column = 0;
            // Columns are characters, not bytes: the following bytes of a UTF-8 sequence have 10
            // as their top bits and are not counted.
            for (unsigned char c : line)
                column += (c & 0xC0) != 0x80;
            // From column 3 this adds 11 blanks and reaches 14; from column 14 it adds a whole
            // zone, so there is at least one blank.
            line.append(14 - column % 14, ' ');
        }
    }
    // A separator at the very end of the list keeps the line open; the blank is the mark for none.
    bool newline = in.seps.empty() || in.seps.back() == ' ';
    Engine::Impl& e = *f.engine;
    if (e.debugPrint)
        e.debugPrint(line);
    else {
        std::string text = line + (newline ? "\n" : "");
        OutputDebugStringA(text.c_str());
    }
}

// "t = t & x" on a string variable: x is appended in place (time proportional to x, not to t).
// False when t holds no string (the assignment then runs as written).
bool Append(Frame& f, Instr& in)
{
    Value* var = in.a->Ref(f);
    if (!var || var->v.vt != VT_BSTR)
        return false;
    // A literal or another variable is read in place; the string itself is copied first, as the
    // append may move it.
    Value temp;
    const Value* tail = Operand(f, static_cast<BinaryExpr*>(in.b.get())->b, temp);
    // For t = t & t the source would be the very string that is about to grow and may move, so it
    // is copied first.
    if (tail->v.vt == VT_BSTR && tail->v.bstrVal == var->v.bstrVal && tail != &temp) {
        temp = *tail;
        tail = &temp;
    }
    if (tail->v.vt == VT_DISPATCH) {
        temp = DefaultValue(*tail);
        tail = &temp;
    }
    // Appending Null leaves the string as it is, and the statement counts as done. The test comes
    // after the object's default value is taken, since that may be Null too.
    if (tail->v.vt == VT_NULL)
        return true;
    if (tail->v.vt & VT_BYREF) {
        temp = Value::FromVariant(tail->v);
        tail = &temp;
    }
    std::u16string text;
    const OLECHAR* chars = nullptr;
    UINT length = 0;
    if (tail->v.vt == VT_BSTR) {
        chars = tail->v.bstrVal;
        length = SysStringLen(tail->v.bstrVal);
    } else {
        if (tail->IsArray() || tail->IsObject())
            Throw(kErrTypeMismatch);
        text = ToText16(*tail);
        chars = text.data();
        length = static_cast<UINT>(text.size());
    }
    // Checked on the length the string will have, before anything is changed; the error then
    // leaves the variable untouched.
    CheckStringLength(static_cast<size_t>(SysStringLen(var->v.bstrVal)) + length);
    // A long piece polls before it is copied; short ones are left to the statements' own polls
    // (every 1024 statements): a poll reads the clock, which cost more than the append itself.
    if (length >= kPollPiece)
        PollWithinStatement();
    // The address of the variable's pointer is passed because the string may have to move when it
    // grows.
    if (!lw::SysAppendStringLen(&var->v.bstrVal, chars, length))
        Throw(kErrOutOfMemory);
    return true;
}

const std::string& ModuleName(Frame& f)
{
    // A reference is returned, so the empty name must outlive the call.
    static const std::string kNone;
    return f.proc && f.proc->module && f.proc->module->owner ? f.proc->module->owner->name : kNone;
}

Value Execute(Frame& f)
{
    Engine::Impl& e = *f.engine;
    std::vector<Instr>& code = f.proc->code;
    const int n = static_cast<int>(code.size());
    for (;;) {
        try {
            while (f.pc < n) {
                Instr& in = code[static_cast<size_t>(f.pc)];
                // The flag may be set from another thread; looking at it before each statement
                // stops even a loop that never calls an object.
                if (e.stop.load(std::memory_order_relaxed))
                    ThrowUserInterrupt();
                // The hook is told the line before the statement runs.
                if (e.statementHook)
                    e.statementHook(*f.proc->module->owner->self, in.line);
                if (--e.pollCountdown == 0)
                    e.Poll();
                // Noted before the statement, to be compared after it; a change shows that some
                // object was called.
                const unsigned calls = g_memberCalls.load(std::memory_order_relaxed);
                switch (in.op) {
                case Op::Nop:
                    ++f.pc;
                    break;
                case Op::Eval:
                    in.a->Eval(f);
                    ++f.pc;
                    break;
                case Op::Assign: {
                    // Mode 1 marks the form t = t & x. If t turns out to hold no string, Append
                    // gives false before evaluating x, and the statement runs as an ordinary
                    // assignment.
                    if (in.mode == 1 && Append(f, in)) {
                        ++f.pc;
                        break;
                    }
                    // Fast path: a plain variable given a number.
                    Node* t = AsNode(in.a.get());
                    if (t->kind == NodeKind::Name && static_cast<NameExpr*>(t)->nk == NameKind::Local) {
                        auto* name = static_cast<NameExpr*>(t);
                        Value v = in.b->Eval(f);
                        Value& slot = *f.slots[name->slot];
                        VARTYPE declared = f.proc->locals[static_cast<size_t>(name->slot)].type;
                        // Only numbers on both sides, no Set and no conversion: the bits are
                        // overwritten and nothing needs releasing. The value is already evaluated,
                        // so Store below takes it over rather than evaluating again.
                        if (IsPlain(v.v.vt) && IsPlain(slot.v.vt) && !in.flag &&
                            (declared == VT_EMPTY || declared == v.v.vt)) {
                            slot.v = v.v;
                            ++f.pc;
                            break;
                        }
                        Store(f, in.a.get(), std::move(v), in.flag);
                        ++f.pc;
                        break;
                    }
                    // The declared type of an array variable on the right goes along, so that an
                    // object receives a typed array where one was declared.
                    Store(f, in.a.get(), in.b->Eval(f), in.flag, DeclaredArrayType(f, in.b.get()));
                    ++f.pc;
                    break;
                }
                case Op::Jump:
                    f.pc = in.target;
                    break;
                case Op::JumpIfFalse: {
                    Value c = in.a->Eval(f);
                    // Null counts as false, so If Null Then takes the Else branch instead of
                    // failing.
                    bool truth =
                        c.v.vt == VT_BOOL ? c.v.boolVal != 0 : (c.v.vt == VT_NULL ? false : ToBool(c));
                    f.pc = truth ? f.pc + 1 : in.target;
                    break;
                }
                case Op::ForInit: {
                    Value start = in.b->Eval(f);
                    Value end = in.c->Eval(f);
                    Value step = in.d ? in.d->Eval(f) : Value::I4(1);
                    // If the end or the step is no number, such as a text, both become Doubles,
                    // and the loop then takes the general path.
                    if (!IsNumericType(end.v.vt) || !IsNumericType(step.v.vt)) {
                        end = Value::R8(ToDouble(end));
                        step = Value::R8(ToDouble(step));
                    }
                    // A Variant counter takes the widest of the integral start, end and step.
                    if (start.v.vt == VT_I2 && (end.v.vt == VT_I4 || step.v.vt == VT_I4) &&
                        DeclaredType(f, *static_cast<NameExpr*>(in.a.get())) == VT_EMPTY)
                        start = Value::I4(start.v.iVal);
                    StoreCounter(f, in.a.get(), std::move(start));
                    // Read again after the store, because the variable may have converted the
                    // start value to its own type, and that type decides about the fast path.
                    Value* counter = in.a->Ref(f);
                    // Integral bounds of an integral counter are kept as Longs: the loop's fast path.
                    if ((counter->v.vt == VT_I4 || counter->v.vt == VT_I2) &&
                        (end.v.vt == VT_I2 || end.v.vt == VT_I4) &&
                        (step.v.vt == VT_I2 || step.v.vt == VT_I4)) {
                        end = Coerce(std::move(end), VT_I4);
                        step = Coerce(std::move(step), VT_I4);
                    }
                    *f.slots[in.slot] = std::move(end);
                    *f.slots[in.slot + 1] = std::move(step);
                    // The end is tested before the first pass, so For i = 5 To 1 skips the body;
                    // the counter keeps its start value.
                    f.pc =
                        ForInRange(*counter, *f.slots[in.slot], *f.slots[in.slot + 1]) ? f.pc + 1 : in.target;
                    break;
                }
                case Op::ForNext: {
                    Value* counter = LocalOf(f, in.a.get());
                    if (!counter)
                        counter = in.a->Ref(f);
                    Value& end = *f.slots[in.slot];
                    Value& step = *f.slots[in.slot + 1];
                    if (counter->v.vt == VT_I4 && step.v.vt == VT_I4 && end.v.vt == VT_I4) {
                        // Added in 64 bits and checked before the counter changes. A loop that
                        // runs up to the highest Long thus ends with an overflow at the step past
                        // it, where a 32-bit sum would wrap round and go on.
                        long long next = static_cast<long long>(counter->v.lVal) + step.v.lVal;
                        if (next > INT32_MAX || next < INT32_MIN)
                            Throw(kErrOverflow);
                        counter->v.lVal = static_cast<LONG>(next);
                        bool more =
                            step.v.lVal >= 0 ? counter->v.lVal <= end.v.lVal : counter->v.lVal >= end.v.lVal;
                        f.pc = more ? in.target : f.pc + 1;
                        break;
                    }
                    if (counter->v.vt == VT_I2 && step.v.vt == VT_I4 && end.v.vt == VT_I4) {
                        long long next = static_cast<long long>(counter->v.iVal) + step.v.lVal;
                        // For an Integer counter the limit is its own range: For i = 1 To 32767
                        // raises the overflow after the last pass, when 32768 would have to be
                        // stored.
                        if (next > INT16_MAX || next < INT16_MIN)
                            Throw(kErrOverflow);
                        counter->v.iVal = static_cast<SHORT>(next);
                        bool more = step.v.lVal >= 0 ? next <= end.v.lVal : next >= end.v.lVal;
                        f.pc = more ? in.target : f.pc + 1;
                        break;
                    }
                    // Other types go through the general addition and Store, so a counter declared
                    // with a type is converted back to it at each step.
                    StoreCounter(f, in.a.get(), Binary(BinOp::Add, *counter, step));
                    f.pc = ForInRange(*in.a->Ref(f), end, step) ? in.target : f.pc + 1;
                    break;
                }
                case Op::ForEachInit:
                    StartForEach(f, in);
                    f.pc = NextElement(f, in) ? f.pc + 1 : in.target;
                    break;
                case Op::ForEachNext: {
                    // The jump target is the first instruction of the body, and the ForEachInit
                    // that owns the slots and names the loop variable stands directly before it.
                    Instr& init = code[static_cast<size_t>(in.target - 1)];
                    f.pc = NextElement(f, init) ? in.target : f.pc + 1;
                    break;
                }
                case Op::SetSlot:
                    if (in.flag) {
                        // With on a record: the slot refers to it (linking allowed only records that
                        // stay where they are while the block runs).
                        RecordPlace place;
                        if (!PlaceOf(f, in.a.get(), place))
                            Throw(kErrTypeMismatch);
                        Value& slot = *f.slots[in.slot];
                        // Cleared before the reference goes in. The slot then borrows the record,
                        // so assignments inside the block change the variable itself.
                        slot.Clear();
                        slot.v.vt = VT_BYREF | VT_RECORD;
                        slot.v.brecVal.pvRecord = place.data;
                        slot.v.brecVal.pRecInfo = place.info;
                    } else
                        *f.slots[in.slot] = in.a->Eval(f);
                    ++f.pc;
                    break;
                case Op::ClearSlot:
                    // Lets go of what the slot holds, such as an object, without waiting for the
                    // procedure to end.
                    f.slots[in.slot]->Clear();
                    ++f.pc;
                    break;
                case Op::OnError:
                    e.ClearErr();
                    // Mode 3 only leaves the handler, so the setting made earlier applies to
                    // errors again; the other modes replace the setting itself.
                    if (in.mode == 3) {
                        f.inHandler = false;
                    } else {
                        f.errMode = in.mode;
                        f.errTarget = in.target;
                    }
                    ++f.pc;
                    break;
                case Op::Resume: {
                    if (!f.inHandler)
                        Throw(kErrResumeWithoutError);
                    f.inHandler = false;
                    e.ClearErr();
                    // Mode 0 runs the failed statement again, mode 1 goes on with the one after
                    // it, and any other goes to a label. resumePc was noted by Trap when the
                    // handler began.
                    if (in.mode == 0)
                        f.pc = f.resumePc;
                    else if (in.mode == 1)
                        f.pc = f.resumePc + 1;
                    else
                        f.pc = in.target;
                    break;
                }
                case Op::Return:
                    // A procedure that dealt with errors leaves none behind for its caller; one
                    // without error handling does not touch Err.
                    if (f.errMode != 0 || f.inHandler)
                        e.ClearErr();
                    return std::move(f.result);
                case Op::End: {
                    // End travels as an error that no handler can trap, so it unwinds all
                    // procedures of the run. CallProcedure knows it by the number 0 and returns
                    // normally.
                    RtError end;
                    end.number = 0;
                    end.trappable = false;
                    throw end;
                }
                case Op::ReDim: {
                    Value* var = in.a->Ref(f);
                    // The new array is complete before the variable is touched, so a failure while
                    // it is made leaves the old one in place.
                    SAFEARRAY* psa = MakeArray(f, in.exprs, f.proc->module->optionBase, in.type, in.record);
                    if (in.flag && var->IsArray()) {
                        try {
                            SAFEARRAY* old = lw::VariantArray(&var->v);
                            // Preserve changes only the last dimension.
                            const UINT dims = SafeArrayGetDim(psa);
                            if (SafeArrayGetDim(old) != dims)
                                Throw(kErrSubscript);
                            // Dimensions count from 1 and the loop stops before the last: for a(1
                            // To 2, 1 To 3) only the first is compared, so the second may grow or
                            // shrink.
                            for (UINT d = 1; d < dims; ++d) {
                                LONG l1 = 0, u1 = 0, l2 = 0, u2 = 0;
                                SafeArrayGetLBound(old, d, &l1);
                                SafeArrayGetUBound(old, d, &u1);
                                SafeArrayGetLBound(psa, d, &l2);
                                SafeArrayGetUBound(psa, d, &u2);
                                if (l1 != l2 || u1 != u2)
                                    Throw(kErrSubscript);
                            }
                            CopyOverlap(old, psa);
                        } catch (...) {
                            // The new array belongs to nobody yet and has to be destroyed here;
                            // the variable still holds the old one.
                            SafeArrayDestroy(psa);
                            throw;
                        }
                    }
                    PutArray(*var, psa);
                    ++f.pc;
                    break;
                }
                case Op::Erase: {
                    Value* var = in.a->Ref(f);
                    var->Clear();
                    ++f.pc;
                    break;
                }
                case Op::DimArray:
                    MakeDeclared(f, f.proc->locals[static_cast<size_t>(in.slot)], *f.slots[in.slot]);
                    ++f.pc;
                    break;
                case Op::Print:
                    Print(f, in);
                    ++f.pc;
                    break;
                }
                // The host is given time to finish work only when an object was called; a
                // statement that just computes does not pay for it. A statement that fails skips
                // this step.
                if (calls != g_memberCalls.load(std::memory_order_relaxed) && e.settle)
                    e.settle();
            }
            return std::move(f.result);
        } catch (const std::bad_alloc&) {
            OutOfMemoryIn(f);
        } catch (const std::length_error&) {
            OutOfMemoryIn(f);
        } catch (RtError& error) {
            // Trap has set the next position when it returns true, and the outer loop goes on from
            // there. Otherwise the same error object goes up with the line and module that Trap
            // filled in.
            if (!Trap(f, error))
                throw;
        }
    }
}

// An error in a statement of f: false when it leaves the procedure, else f goes on where its
// handler says.
bool Trap(Frame& f, RtError& error)
{
    Engine::Impl& e = *f.engine;
    std::vector<Instr>& code = f.proc->code;
    // Filled in once, by the innermost procedure; those further up find the line set and keep it,
    // so the report names the statement that really failed.
    if (error.line == 0 && f.pc < static_cast<int>(code.size())) {
        error.line = code[static_cast<size_t>(f.pc)].line;
        error.module = ModuleName(f);
    }
    if (!error.trappable)
        return false;
    // On Error Resume Next: the error is recorded and the next instruction follows.
    if (f.errMode == 1 && !f.inHandler) {
        ErrSet(e, error, f.proc->module->owner->project->Name());
        ++f.pc;
        return true;
    }
    if (f.errMode == 2 && !f.inHandler) {
        ErrSet(e, error, f.proc->module->owner->project->Name());
        // While this is set, a further error is not sent to the same handler but leaves the
        // procedure, which keeps a failing handler from calling itself for ever. Resume, or the On
        // Error form with mode 3, clears it.
        f.inHandler = true;
        f.resumePc = f.pc;
        f.pc = f.errTarget;
        return true;
    }
    // In the calling procedure the error then appears as one of the statement that made the call,
    // and that procedure's own setting decides.
    return false;
}
} // namespace

Value CallProcedure(Engine::Impl& engine, Procedure& proc, std::vector<Value>& args)
{
    struct RunGuard {
        Engine::Impl& e;
        // A macro may call an object that starts another engine on the same thread; when that run
        // ends, polling has to go back to the one outside.
        Engine::Impl* outer = t_running;
        explicit RunGuard(Engine::Impl& x) : e(x)
        {
            t_running = &e;
            // A stop asked for while nothing ran does not end the next run.
            if (e.runDepth++ == 0) {
                e.stop.store(false, std::memory_order_relaxed);
                e.lastPoll = std::chrono::steady_clock::now();
                e.pollCountdown = 1024;
                e.stackFloor = StackFloor();
                // Without them a running macro cannot be stopped from the keyboard, nor waits for
                // the work its statements start.
                if (!e.poll)
                    lw::ReportMissingHook("lw::vba::Engine poll");
                if (!e.settle)
                    lw::ReportMissingHook("lw::vba::Engine settle");
            }
        }
        ~RunGuard()
        {
            t_running = outer;
            if (--e.runDepth == 0)
                e.stop.store(false, std::memory_order_relaxed);
        }
    } guard(engine);
    std::vector<Expr*> bound;
    // Values go in as variables, so ByRef parameters write back into args.
    struct ArgRef : Expr {
        Value* v;
        explicit ArgRef(Value* p) : v(p) {}
        // The frame is not used: the value lies in args, and Ref gives its address. args must
        // therefore keep its size until the call is over.
        Value Eval(Frame&) override { return *v; }
        Value* Ref(Frame&) override { return v; }
    };
    std::vector<std::unique_ptr<ArgRef>> refs;
    // More arguments than parameters are accepted only if the last parameter collects the rest.
    // Too few are not checked here; CallUser does that for each parameter.
    if (args.size() > proc.params.size() && !(proc.params.size() && proc.params.back().paramArray))
        Throw(kErrWrongArgCount);
    for (Value& a : args) {
        refs.push_back(std::make_unique<ArgRef>(&a));
        bound.push_back(a.IsMissing() ? nullptr : refs.back().get());
    }
    // Padded with null up to the number of parameters, so CallUser finds an entry for each and
    // treats the added ones as not given.
    bound.resize(std::max(bound.size(), proc.params.size()), nullptr);
    // Only the engine is set in this frame. The arguments do not read their frame, so it needs
    // neither a procedure nor slots.
    Frame caller;
    caller.engine = &engine;
    try {
        return CallUser(caller, proc, bound);
    } catch (RtError& e) {
        // The number 0 without trapping is the mark of End; a stop by the user has a number of its
        // own and goes on to the host as an error.
        if (e.trappable || e.number != 0)
            throw;
        return {}; // End: every run stops without an error
    }
}

} // namespace lw::vba
