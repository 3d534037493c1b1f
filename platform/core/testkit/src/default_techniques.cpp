// The texts of the default techniques "nk_textured" and "nk_colored" (see DefaultTechniques.h).
// Shaders are GLSL ES 1.00 for WebGL 1; the batch id is a float attribute read from the 16-bit
// "_BATCHID" vertex data the tile service adds. Both name their colour or texture uniform
// "u_diffuse": clients that turn KHR_techniques_webgl (and glTF 1.0 techniques) into their own
// materials take the base colour only from uniforms of a few known names.
#include <cstdio>

#include "nkcore/testkit/DefaultTechniques.h"

namespace nktest {
namespace {

// The glTF 1.0 form: attributes and uniforms point to named parameters, and these carry semantic
// and type. The types are GL constants: 35664 and 35665 are vectors of two and three floats, 35675
// and 35676 matrices of 3 by 3 and 4 by 4, and 35678 a 2D sampler. The enabled states are face
// culling (2884) and depth test (2929), so triangles must wind counter-clockwise to be seen from
// outside.
const char kTexturedTech1[] =
    R"({"attributes":{"a_position":"position","a_normal":"normal",)"
    R"("a_texcoord0":"texcoord0","a_batchid":"batchid"},"parameters":{)"
    R"("position":{"semantic":"POSITION","type":35665},"normal":{"semantic":"NORMAL","type":35665},)"
    R"("texcoord0":{"semantic":"TEXCOORD_0","type":35664},"batchid":{"semantic":"_BATCHID","type":5126},)"
    R"("modelViewMatrix":{"semantic":"MODELVIEW","type":35676},)"
    R"("projectionMatrix":{"semantic":"PROJECTION","type":35676},)"
    R"("normalMatrix":{"semantic":"MODELVIEWINVERSETRANSPOSE","type":35675},)"
    R"("diffuse":{"type":35678}},"program":"","states":{"enable":[2884,2929]},)"
    R"("uniforms":{"u_modelViewMatrix":"modelViewMatrix","u_projectionMatrix":"projectionMatrix",)"
    R"("u_normalMatrix":"normalMatrix","u_diffuse":"diffuse"}})";

// The KHR_techniques_webgl form of the same technique. There is no parameter layer: each uniform
// has its type and semantic directly. u_diffuse has no semantic because its value comes from the
// material.
const char kTexturedTech2[] =
    R"({"program":0,"attributes":{"a_position":{"semantic":"POSITION"},)"
    R"("a_normal":{"semantic":"NORMAL"},"a_texcoord0":{"semantic":"TEXCOORD_0"},)"
    R"("a_batchid":{"semantic":"_BATCHID"}},"uniforms":{)"
    R"("u_modelViewMatrix":{"type":35676,"semantic":"MODELVIEW"},)"
    R"("u_projectionMatrix":{"type":35676,"semantic":"PROJECTION"},)"
    R"("u_normalMatrix":{"type":35675,"semantic":"MODELVIEWINVERSETRANSPOSE"},)"
    R"("u_diffuse":{"type":35678}}})";

// The names must match the attribute declarations in the vertex shader and the keys in both
// technique texts.
const char kTexturedProgram[] =
    R"({"attributes":["a_position","a_normal","a_texcoord0","a_batchid"],)"
    R"("fragmentShader":"","vertexShader":""})";

// Moves the normal into eye space, where the fragment shader needs it, and passes the uv on
// unchanged.
const char kTexturedVs[] = R"(precision highp float;
uniform mat4 u_modelViewMatrix;
uniform mat4 u_projectionMatrix;
uniform mat3 u_normalMatrix;
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec2 a_texcoord0;
attribute float a_batchid;
varying vec3 v_normal;
varying vec2 v_texcoord0;
void main(void) {
  v_normal = normalize(u_normalMatrix * a_normal);
  v_texcoord0 = a_texcoord0;
  gl_Position = u_projectionMatrix * u_modelViewMatrix * vec4(a_position, 1.0);
}
)";

// The light acts as if it came from the viewer. A face turned to the camera has z = 1 and full
// brightness, one seen edge-on drops to 0.55, and z = 0.5 gives 0.775. abs lights front and back
// alike. The normal is normalised again because interpolation between vertices shortens it.
const char kTexturedFs[] = R"(precision highp float;
uniform sampler2D u_diffuse;
varying vec3 v_normal;
varying vec2 v_texcoord0;
void main(void) {
  float light = 0.55 + 0.45 * abs(normalize(v_normal).z);
  vec4 color = texture2D(u_diffuse, v_texcoord0);
  gl_FragColor = vec4(color.rgb * light, color.a);
}
)";

// As the textured form but without texture coordinates, so it suits primitives emitted without uv.
// Here diffuse has type 35666, a vector of four floats, in place of a sampler.
const char kColoredTech1[] =
    R"({"attributes":{"a_position":"position","a_normal":"normal",)"
    R"("a_batchid":"batchid"},"parameters":{)"
    R"("position":{"semantic":"POSITION","type":35665},"normal":{"semantic":"NORMAL","type":35665},)"
    R"("batchid":{"semantic":"_BATCHID","type":5126},)"
    R"("modelViewMatrix":{"semantic":"MODELVIEW","type":35676},)"
    R"("projectionMatrix":{"semantic":"PROJECTION","type":35676},)"
    R"("normalMatrix":{"semantic":"MODELVIEWINVERSETRANSPOSE","type":35675},)"
    R"("diffuse":{"type":35666}},"program":"","states":{"enable":[2884,2929]},)"
    R"("uniforms":{"u_modelViewMatrix":"modelViewMatrix","u_projectionMatrix":"projectionMatrix",)"
    R"("u_normalMatrix":"normalMatrix","u_diffuse":"diffuse"}})";

// The type of u_diffuse must stay equal to the one in the glTF 1.0 text and to the vec4 in the
// fragment shader.
const char kColoredTech2[] =
    R"({"program":0,"attributes":{"a_position":{"semantic":"POSITION"},)"
    R"("a_normal":{"semantic":"NORMAL"},"a_batchid":{"semantic":"_BATCHID"}},"uniforms":{)"
    R"("u_modelViewMatrix":{"type":35676,"semantic":"MODELVIEW"},)"
    R"("u_projectionMatrix":{"type":35676,"semantic":"PROJECTION"},)"
    R"("u_normalMatrix":{"type":35675,"semantic":"MODELVIEWINVERSETRANSPOSE"},)"
    R"("u_diffuse":{"type":35666}}})";

// Lists three attributes, since a primitive drawn with this technique need not have TEXCOORD_0.
const char kColoredProgram[] = R"({"attributes":["a_position","a_normal","a_batchid"],)"
                               R"("fragmentShader":"","vertexShader":""})";

const char kColoredVs[] = R"(precision highp float;
uniform mat4 u_modelViewMatrix;
uniform mat4 u_projectionMatrix;
uniform mat3 u_normalMatrix;
attribute vec3 a_position;
attribute vec3 a_normal;
attribute float a_batchid;
varying vec3 v_normal;
void main(void) {
  v_normal = normalize(u_normalMatrix * a_normal);
  gl_Position = u_projectionMatrix * u_modelViewMatrix * vec4(a_position, 1.0);
}
)";

// Uses the same light formula as the textured shader, so coloured and textured faces at the same
// angle are shaded alike. Alpha passes through unlit.
const char kColoredFs[] = R"(precision highp float;
uniform vec4 u_diffuse;
varying vec3 v_normal;
void main(void) {
  float light = 0.55 + 0.45 * abs(normalize(v_normal).z);
  gl_FragColor = vec4(u_diffuse.rgb * light, u_diffuse.a);
}
)";

// Gives up to six significant digits without trailing zeros, so 0.35 stays 0.35 and 1.0 becomes 1.
// The value must be finite, since JSON has no form for infinity or NaN.
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Each entry holds name, glTF 1.0 text, KHR text, program, vertex shader and fragment
// shader, in that order.
const std::vector<TechniqueText>& DefaultTechniqueTexts() {
  static const std::vector<TechniqueText> kTexts = {
      {"nk_textured", kTexturedTech1, kTexturedTech2, kTexturedProgram, kTexturedVs, kTexturedFs},
      {"nk_colored", kColoredTech1, kColoredTech2, kColoredProgram, kColoredVs, kColoredFs},
  };
  return kTexts;
}

// The first text gives the texture as a plain string under the parameter name "diffuse". The
// second gives an object with a "name" under the uniform name "u_diffuse".
MaterialTexts TexturedMaterial(const std::string& texture) {
  // Texture names are plain identifiers (the schema refuses ".", "/", "\" and ":"), so they go
  // into the JSON text without escapes.
  return {R"({"technique":"nk_textured","values":{"diffuse":")" + texture + R"("}})",
          R"({"extensions":{"KHR_techniques_webgl":{"technique":"nk_textured","values":{)"
          R"("u_diffuse":{"name":")" +
              texture + R"("}}}}})"};
}

// Both texts share one array, and alpha is fixed at 1. The values 0.35, 0.5 and 0.7 become
// [0.35,0.5,0.7,1].
MaterialTexts ColoredMaterial(double r, double g, double b) {
  std::string rgba = "[" + Number(r) + "," + Number(g) + "," + Number(b) + ",1]";
  return {R"({"technique":"nk_colored","values":{"diffuse":)" + rgba + "}}",
          R"({"extensions":{"KHR_techniques_webgl":{"technique":"nk_colored","values":{)"
          R"("u_diffuse":)" +
              rgba + "}}}}"};
}

}  // namespace nktest
