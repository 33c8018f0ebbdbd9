// The call journal of the fake Direct3D context: one entry per call, with the
// arguments that matter (slots, counts, offsets, pointers, formats, map
// types). A test compares it with an expected list of texts such as
// "IASetPrimitiveTopology(4)" or "DrawIndexed(300,0,0)" and reads the first
// difference and the whole journal on a mismatch; or it picks the entries of
// one kind. Pointers print as "null" or in hex (FakeArgText gives the text).
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace ko_test
{

// The fakes' methods that tests watch: the context's calls (journaled) and
// the device's creations (counted, and targets of the failure switch), and
// the SetPrivateData of the objects the device made (counted and switched
// on their device).
#define KO_FAKE_CALLS(X)                                                                                       \
    X(OMSetBlendState) X(RSSetState) X(OMSetDepthStencilState) X(PSSetSamplers) X(VSSetConstantBuffers)      \
    X(PSSetConstantBuffers) X(VSSetConstantBuffers1) X(PSSetConstantBuffers1) X(VSSetShader) X(PSSetShader)  \
    X(VSSetShaderResources) X(PSSetShaderResources) X(IASetInputLayout) X(IASetVertexBuffers)                \
    X(IASetIndexBuffer) X(IASetPrimitiveTopology) X(Draw) X(DrawIndexed) X(DrawInstanced)                    \
    X(DrawIndexedInstanced) X(Map) X(Unmap) X(OMSetRenderTargets) X(RSSetViewports) X(ClearRenderTargetView) \
    X(ClearDepthStencilView) X(ClearState) X(Begin) X(End) X(GetData) X(Flush) X(CopyResource)               \
    X(CopySubresourceRegion) X(ResolveSubresource) X(UpdateSubresource) X(GenerateMips)                      \
    X(CreateBuffer) X(CreateTexture2D) X(CreateShaderResourceView) X(CreateRenderTargetView)                 \
    X(CreateDepthStencilView) X(CreateUnorderedAccessView) X(CreateQuery) X(CreateInputLayout)               \
    X(CreateVertexShader) X(CreatePixelShader) X(CreateBlendState) X(CreateRasterizerState)                  \
    X(CreateDepthStencilState) X(CreateSamplerState) X(SetPrivateData) X(CheckMultisampleQualityLevels)      \
    X(BeginEvent) X(EndEvent) X(SetMarker)

enum class EFakeCall
{
#define KO_FAKE_CALL_ENUM(name) name,
    KO_FAKE_CALLS(KO_FAKE_CALL_ENUM)
#undef KO_FAKE_CALL_ENUM
    Count
};

const char* FakeCallName(EFakeCall eCall);

struct FakeArg
{
    enum EKind : BYTE
    {
        Uint,
        Int,
        Float,
        Pointer
    };
    EKind eKind;
    union
    {
        UINT64      u;
        INT64       i;
        double      f;
        const void* p;
    };
};

template <typename T>
FakeArg ToFakeArg(T Value)
{
    FakeArg Arg;
    if constexpr (std::is_pointer<T>::value || std::is_null_pointer<T>::value)
    {
        Arg.eKind = FakeArg::Pointer;
        Arg.p     = Value;
    }
    else if constexpr (std::is_floating_point<T>::value)
    {
        Arg.eKind = FakeArg::Float;
        Arg.f     = Value;
    }
    else if constexpr (std::is_enum<T>::value)
    {
        Arg.eKind = FakeArg::Uint;
        Arg.u     = (UINT64)(typename std::underlying_type<T>::type)Value;
    }
    else if constexpr (std::is_signed<T>::value)
    {
        Arg.eKind = FakeArg::Int;
        Arg.i     = Value;
    }
    else
    {
        Arg.eKind = FakeArg::Uint;
        Arg.u     = Value;
    }
    return Arg;
}

std::string FakeArgText(const FakeArg& rArg);
template <typename T>
std::string FakeArgText(T Value)
{
    return FakeArgText(ToFakeArg(Value));
}

// One journal entry.
struct FakeCall
{
    static const UINT kMaxArgs = 8;

    EFakeCall   eCall = EFakeCall::Count;
    UINT        uArgs = 0;
    FakeArg     aArgs[kMaxArgs];
    std::string sText; // a name the call was given (events, markers); shown quoted

    UINT64      U(UINT i) const { return aArgs[i].u; }
    INT64       I(UINT i) const { return aArgs[i].i; }
    double      F(UINT i) const { return aArgs[i].f; }
    const void* P(UINT i) const { return aArgs[i].p; }
    // "Name(a,b,...)", or "Name("text")" for a call given a name.
    std::string Text() const;
};

template <typename... TArgs>
FakeCall MakeFakeCall(EFakeCall eCall, TArgs... Args)
{
    static_assert(sizeof...(TArgs) <= FakeCall::kMaxArgs, "too many arguments for a journal entry");
    FakeCall Call;
    Call.eCall = eCall;
    ((Call.aArgs[Call.uArgs++] = ToFakeArg(Args)), ...);
    return Call;
}

// The text of an expected entry: FakeCallText(EFakeCall::PSSetSamplers, 0, 1, pSampler).
template <typename... TArgs>
std::string FakeCallText(EFakeCall eCall, TArgs... Args)
{
    return MakeFakeCall(eCall, Args...).Text();
}

class CFakeCallJournal
{
public:
    template <typename... TArgs>
    void Record(EFakeCall eCall, TArgs... Args)
    {
        if (m_OnCall)
            m_OnCall(eCall);
        ++m_auCounts[(int)eCall];
        if (m_bRecording)
            m_Entries.push_back(MakeFakeCall(eCall, Args...));
    }

    // A call whose one argument is a name: BeginEvent("Overlay").
    void RecordText(EFakeCall eCall, const std::string& rText)
    {
        ++m_auCounts[(int)eCall];
        if (!m_bRecording)
            return;
        FakeCall Call;
        Call.eCall = eCall;
        Call.sText = rText;
        m_Entries.push_back(Call);
    }

    // Off: calls are only counted (benchmarks, long loops).
    void SetRecording(bool bRecording) { m_bRecording = bRecording; }
    void Clear();

    const std::vector<FakeCall>& Entries() const { return m_Entries; }
    // Calls of one kind since the last Clear, recorded or not.
    UINT Count(EFakeCall eCall) const { return m_auCounts[(int)eCall]; }
    // The entries of the given kinds, in order (all when none given).
    std::vector<FakeCall>    Of(std::initializer_list<EFakeCall> Kinds) const;
    std::vector<std::string> Texts(std::initializer_list<EFakeCall> Kinds = {}) const;
    // The uNth entry of a kind (from 0), or null.
    const FakeCall* Find(EFakeCall eCall, UINT uNth = 0) const;

    // Empty when the entries of the given kinds (all when none given) are the
    // expected texts; otherwise the first difference and the journal.
    std::string Diff(const std::vector<std::string>& rExpected, std::initializer_list<EFakeCall> Kinds = {}) const;

    // Run at the start of every journaled call, on the calling thread (a
    // test blocks the call there, or ends the thread).
    std::function<void(EFakeCall)> m_OnCall;

private:
    std::vector<FakeCall> m_Entries;
    UINT                  m_auCounts[(int)EFakeCall::Count] = {};
    bool                  m_bRecording = true;
};

} // namespace ko_test

// KO_EXPECT_JOURNAL(pContext->Journal(), {"IASetPrimitiveTopology(4)", "Draw(3,0)"});
// an optional third argument lists the kinds compared: {EFakeCall::Draw, ...}.
#define KO_EXPECT_JOURNAL(journal, ...) EXPECT_EQ((journal).Diff(__VA_ARGS__), std::string())
