// Row-vector matrices (p' = p * M), as the sample's shaders expect them after
// a transpose: each shader register holds one column of M.
#pragma once

#include <cmath>

namespace sample
{

struct Vec3
{
    float x, y, z;
};

struct Mat4
{
    float m[4][4];

    static Mat4 Identity()
    {
        Mat4 r = {};
        for (int i = 0; i < 4; ++i)
            r.m[i][i] = 1.0f;
        return r;
    }
    static Mat4 RotationX(float fAngle)
    {
        Mat4 r = Identity();
        float c = std::cos(fAngle), s = std::sin(fAngle);
        r.m[1][1] = c;
        r.m[1][2] = s;
        r.m[2][1] = -s;
        r.m[2][2] = c;
        return r;
    }
    static Mat4 RotationY(float fAngle)
    {
        Mat4 r = Identity();
        float c = std::cos(fAngle), s = std::sin(fAngle);
        r.m[0][0] = c;
        r.m[0][2] = -s;
        r.m[2][0] = s;
        r.m[2][2] = c;
        return r;
    }
    static Mat4 Translation(float x, float y, float z)
    {
        Mat4 r = Identity();
        r.m[3][0] = x;
        r.m[3][1] = y;
        r.m[3][2] = z;
        return r;
    }
    // Left-handed perspective, depth 0 at the near plane and 1 at the far one.
    static Mat4 Perspective(float fTanHalfX, float fTanHalfY, float fNear, float fFar)
    {
        Mat4 r = {};
        r.m[0][0] = 1.0f / fTanHalfX;
        r.m[1][1] = 1.0f / fTanHalfY;
        r.m[2][2] = fFar / (fFar - fNear);
        r.m[2][3] = 1.0f;
        r.m[3][2] = -fNear * fFar / (fFar - fNear);
        return r;
    }

    Mat4 operator*(const Mat4& b) const
    {
        Mat4 r = {};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                    r.m[i][j] += m[i][k] * b.m[k][j];
        return r;
    }

    // The four columns as four float4 registers.
    void ToRegisters(float* pfOut) const
    {
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                pfOut[j * 4 + i] = m[i][j];
    }
};

} // namespace sample
