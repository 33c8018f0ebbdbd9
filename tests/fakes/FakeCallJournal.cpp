/*
 * Renders recorded calls as text and picks or compares them by kind. FakeCall::Text builds each
 * entry from FakeCallName and FakeArgText, Texts collects those strings, and Diff compares them
 * with a test's list. A test's expected strings must therefore match this rendering character for
 * character.
 */
#include "fakes/FakeCallJournal.h"

#include <stdio.h>

namespace ko_test
{

namespace
{

bool IsOfKinds(EFakeCall eCall, std::initializer_list<EFakeCall> Kinds)
{
    if (Kinds.size() == 0)
        return true;
    for (EFakeCall eKind : Kinds)
        if (eKind == eCall)
            return true;
    return false;
}

} // namespace

const char* FakeCallName(EFakeCall eCall)
{
    // Built from the same macro list as EFakeCall, so each value indexes its own name.
    static const char* const s_apszNames[] = {
#define KO_FAKE_CALL_NAME(name) #name,
        KO_FAKE_CALLS(KO_FAKE_CALL_NAME)
#undef KO_FAKE_CALL_NAME
    };
    // The unsigned comparison also rejects negative values; a default FakeCall holds Count and
    // gives "?".
    return (UINT)eCall < (UINT)EFakeCall::Count ? s_apszNames[(int)eCall] : "?";
}

std::string FakeArgText(const FakeArg& rArg)
{
    char szText[32];
    switch (rArg.eKind)
    {
    case FakeArg::Uint:
        snprintf(szText, sizeof(szText), "%llu", (unsigned long long)rArg.u);
        break;
    case FakeArg::Int:
        snprintf(szText, sizeof(szText), "%lld", (long long)rArg.i);
        break;
    case FakeArg::Float:
        snprintf(szText, sizeof(szText), "%g", rArg.f);
        break;
    case FakeArg::Pointer:
        // Handled apart, because the hex format would print 0x0.
        if (!rArg.p)
            return "null";
        snprintf(szText, sizeof(szText), "0x%llx", (unsigned long long)(UINT_PTR)rArg.p);
        break;
    }
    return szText;
}

std::string FakeCall::Text() const
{
    std::string strText = FakeCallName(eCall);
    strText += '(';
    // No comma follows the name, since RecordText entries carry no other arguments.
    if (!sText.empty())
        strText += '"' + sText + '"';
    for (UINT i = 0; i < uArgs; ++i)
    {
        if (i)
            strText += ',';
        strText += FakeArgText(aArgs[i]);
    }
    strText += ')';
    return strText;
}

void CFakeCallJournal::Clear()
{
    // The recording switch and m_OnCall stay as they were.
    m_Entries.clear();
    for (UINT& ruCount : m_auCounts)
        ruCount = 0;
}

std::vector<FakeCall> CFakeCallJournal::Of(std::initializer_list<EFakeCall> Kinds) const
{
    std::vector<FakeCall> Calls;
    for (const FakeCall& rCall : m_Entries)
        if (IsOfKinds(rCall.eCall, Kinds))
            Calls.push_back(rCall);
    return Calls;
}

std::vector<std::string> CFakeCallJournal::Texts(std::initializer_list<EFakeCall> Kinds) const
{
    std::vector<std::string> Texts;
    for (const FakeCall& rCall : m_Entries)
        if (IsOfKinds(rCall.eCall, Kinds))
            Texts.push_back(rCall.Text());
    return Texts;
}

const FakeCall* CFakeCallJournal::Find(EFakeCall eCall, UINT uNth) const
{
    // uNth drops only on a match, so 1 skips the first entry of that kind. The pointer leads into
    // m_Entries and is good until the next Record or Clear.
    for (const FakeCall& rCall : m_Entries)
        if (rCall.eCall == eCall && uNth-- == 0)
            return &rCall;
    return nullptr;
}

std::string CFakeCallJournal::Diff(const std::vector<std::string>& rExpected,
                                   std::initializer_list<EFakeCall> Kinds) const
{
    std::vector<std::string> Actual = Texts(Kinds);
    size_t                   i      = 0;
    while (i < Actual.size() && i < rExpected.size() && Actual[i] == rExpected[i])
        ++i;
    // Both lists must end together; a shared beginning isn't enough.
    if (i == Actual.size() && i == rExpected.size())
        return std::string();

    std::string strDiff = "entry " + std::to_string(i) + " is ";
    strDiff += i < Actual.size() ? Actual[i] : "missing";
    strDiff += ", expected ";
    strDiff += i < rExpected.size() ? rExpected[i] : "no more entries";
    strDiff += "\njournal" + std::string(Kinds.size() ? " (kinds compared)" : "") + ", " +
               std::to_string(Actual.size()) + " entries:\n";
    // If the journal is the shorter list, i lies past its end and no line gets the mark.
    for (size_t j = 0; j < Actual.size(); ++j)
        strDiff += (j == i ? "> " : "  ") + std::to_string(j) + " " + Actual[j] + "\n";
    return strDiff;
}

} // namespace ko_test
