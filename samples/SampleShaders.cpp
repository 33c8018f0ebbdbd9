// The sample's HLSL: read from the folder it ships in, compiled through the
// device with the host's include loader, its constants found by name.
#include "SampleHost.h"

#include <d3d11shader.h>

#include <cstdio>
#include <map>

namespace sample
{

namespace
{

// The include loader answers from files next to the shaders; the bytes stay
// cached for the life of the program, which outlives every compilation.
std::string                        s_IncludeDir;
// Keyed by the name as the include directive gives it, without the folder. Entries of a std::map
// stay where they are when others are added, so pointers handed out earlier remain valid.
std::map<std::string, std::string> s_Files;

// Reads in binary mode, so the text keeps its line endings and exact size. False means the file
// could not be opened; an empty file gives true and an empty string.
bool ReadFile(const std::string& rPath, std::string& rText)
{
    FILE* pFile = std::fopen(rPath.c_str(), "rb");
    if (!pFile)
        return false;
    char   szBuffer[4096];
    size_t uRead;
    rText.clear();
    while ((uRead = std::fread(szBuffer, 1, sizeof(szBuffer), pFile)) > 0)
        rText.append(szBuffer, uRead);
    std::fclose(pFile);
    return true;
}

// Called back by the compiler for each include. It receives no context of its own, so the folder
// comes from s_IncludeDir. On failure the outputs stay null and 0.
bool LoadInclude(const char* pszFileName, const void** ppData, UINT* puBytes)
{
    *ppData  = nullptr;
    *puBytes = 0;
    auto it  = s_Files.find(pszFileName);
    if (it == s_Files.end())
    {
        std::string Text;
        if (!ReadFile(s_IncludeDir + pszFileName, Text))
        {
            std::printf("sample_host: include \"%s\" not found in %s\n", pszFileName, s_IncludeDir.c_str());
            return false;
        }
        it = s_Files.emplace(pszFileName, Text).first;
    }
    *ppData  = it->second.data();
    *puBytes = (UINT)it->second.size();
    return true;
}

// FNV-1a: equal names give equal keys.
unsigned long long NameToKey(const char* pszName)
{
    // The multiplication is meant to overflow: unsigned arithmetic wraps at 64 bits, and the hash
    // is defined that way.
    unsigned long long uKey = 14695981039346656037ull;
    for (const char* p = pszName; *p; ++p)
        uKey = (uKey ^ (unsigned char)*p) * 1099511628211ull;
    return uKey;
}

} // namespace

// Compiles one source from memory with "main" as its entry point. It insists on a reflection,
// because Build reads the constants from it. Whatever it stored in the outputs before failing is
// released by Build.
bool CShaderLibrary::_Compile(CRenderDeviceDX* pDevice, const char* pszFile, const char* pszProfile,
                              ID3D10Blob** ppBlob, const void** ppCode, UINT* puSize,
                              ID3D11ShaderReflection** ppReflection)
{
    std::string Source;
    if (!ReadFile(m_Dir + pszFile, Source))
    {
        std::printf("sample_host: cannot read %s%s\n", m_Dir.c_str(), pszFile);
        return Fail("reading the shader sources");
    }
    // Has to be set before the compile call, during which LoadInclude reads it.
    s_IncludeDir = m_Dir;
    char szErrors[2048] = "";
    if (!pDevice->CompileShader(Source.data(), (UINT)Source.size(), nullptr, LoadInclude, "main", pszProfile, 0,
                                ppBlob, ppCode, puSize, ppReflection, szErrors, sizeof(szErrors)))
    {
        std::printf("sample_host: %s:\n%s\n", pszFile, szErrors);
        return Fail("CompileShader");
    }
    if (!*ppReflection)
    {
        std::printf("sample_host: %s compiled without a reflection\n", pszFile);
        return Fail("CompileShader");
    }
    return true;
}

// Compiles both stages, creates the shaders and declaration under one id, then fills the program's
// table of constants that Register searches. Every path leaves through Exit.
bool CShaderLibrary::Build(CRenderDeviceDX* pDevice, ProgramId eProgram, const char* pszVS, const char* pszPS,
                           UINT uComponentMask)
{
    // All locals are declared up here because C++ does not let a goto jump forward over an
    // initialisation.
    ID3D10Blob*             apBlobs[2]       = {};
    ID3D11ShaderReflection* apReflections[2] = {};
    const void*             apCode[2]        = {};
    UINT                    auSize[2]        = {};
    bool                    bOk              = false;
    Program&                rProgram         = m_aPrograms[eProgram];
    // Runs parallel to apReflections: vertex first, pixel second.
    const INT               anStages[2]      = {1, 2};
    UINT                    uDescs = 0, uFloats = 0;

    if (!_Compile(pDevice, pszVS, "vs_4_0", &apBlobs[0], &apCode[0], &auSize[0], &apReflections[0]))
        goto Exit;
    if (!_Compile(pDevice, pszPS, "ps_4_0", &apBlobs[1], &apCode[1], &auSize[1], &apReflections[1]))
        goto Exit;
    if (!pDevice->CreateVertexShader(apCode[0], auSize[0], ProgramResId(eProgram)))
    {
        Fail("CreateVertexShader");
        goto Exit;
    }
    if (!pDevice->CreatePixelShader(apCode[1], auSize[1], ProgramResId(eProgram)))
    {
        Fail("CreatePixelShader");
        goto Exit;
    }
    if (!pDevice->CreateVertexDeclaration(apCode[0], auSize[0], uComponentMask, ProgramResId(eProgram)))
    {
        Fail("CreateVertexDeclaration");
        goto Exit;
    }
    // Room for up to 64 entries; uKeys receives how many are in use, and Register looks no further
    // than that.
    rProgram.Keys.assign(64, ShaderParamKey());
    rProgram.Descs.assign(64, ShaderParamDesc());
    if (!pDevice->ReflectShaderConstants(apReflections, anStages, 2, rProgram.Keys.data(), (UINT)rProgram.Keys.size(),
                                         rProgram.Descs.data(), (UINT)rProgram.Descs.size(), NameToKey,
                                         &rProgram.uKeys, &uDescs, &uFloats))
    {
        Fail("ReflectShaderConstants");
        goto Exit;
    }
    bOk = true;
Exit:
    // Done on success too, since the bytecode is not needed once the objects exist. After an early
    // failure some of these pointers are still null.
    for (int i = 0; i < 2; ++i)
    {
        pDevice->ReleaseShaderReflection(apReflections[i]);
        pDevice->ReleaseShaderBlob(apBlobs[i]);
    }
    return bOk;
}

// Compares hashes, not names. An entry counts only if it has a parameter for the requested stage,
// so a constant known to the other stage alone gives -1, as does an unknown name.
int CShaderLibrary::Register(ProgramId eProgram, const char* pszName, int nStage) const
{
    const Program&     rProgram = m_aPrograms[eProgram];
    unsigned long long uKey     = NameToKey(pszName);
    for (UINT i = 0; i < rProgram.uKeys; ++i)
        if (rProgram.Keys[i].key == uKey && rProgram.Keys[i].params[nStage])
            return (int)rProgram.Keys[i].params[nStage]->startRegister;
    return -1;
}

} // namespace sample
