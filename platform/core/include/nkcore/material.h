// Materials of a set, techniques (shader programs) and textures of a model database.
#pragma once
#include <cstdint>
#include <string>

#include "nkcore/process.h"
#include "nkcore/table.h"

class CMyJsonObj;
class CNkStringCollection;
class CNkMaterial;
class CNkTechnique;
class CNkTexture;

class NKCORE_API CNkMaterialTable : public CNkTable {  // rows CNkMaterial
  NK_DECLARE_CLASS(CNkMaterialTable)
 public:
  CNkMaterial* GetMaterial(const NkWChar* name, bool ignoreCase);  // +1, NULL (2)

 protected:
  CNkMaterialTable(nkcore::TableState* state);
  ~CNkMaterialTable() override;
  friend struct nkcore::Access;
};

class NKCORE_API CNkMaterial : public CNkRow {
  NK_DECLARE_CLASS(CNkMaterial)
 public:
  const NkWChar* GetName() const;
  const NkWChar* GetTechName() const;
  CNkTechnique* GetTech();                            // +1, NULL (2)
  CMyJsonObj* GetMaterialDef();                       // new: DEF (glTF 1.0), NULL (16)
  CMyJsonObj* GetMaterialDef_KHR_techniques_webgl();  // new: DEF2, NULL (16)
  CNkStringCollection* GetTextureNames();             // +1, empty when none

 protected:
  explicit CNkMaterial(nkcore::RowState* state);
  ~CNkMaterial() override;
  friend struct nkcore::Access;
};

class NKCORE_API CNkTechniqueTable : public CNkTable {  // rows CNkTechnique
  NK_DECLARE_CLASS(CNkTechniqueTable)
 public:
  CNkTechnique* GetTechnique(const NkWChar* name, bool ignoreCase);  // +1, NULL (2)

 protected:
  CNkTechniqueTable(nkcore::TableState* state);
  ~CNkTechniqueTable() override;
  friend struct nkcore::Access;
};

class NKCORE_API CNkTechnique : public CNkRow {
  NK_DECLARE_CLASS(CNkTechnique)
 public:
  enum EShaderType { GLSL_VS = 0, GLSL_FS = 1, HLSL_VS = 2, HLSL_FS = 3 };
  const NkWChar* GetName() const;
  CMyJsonObj* GetTechDef();        // new: TECHDEF (glTF 1.0), NULL (16)
  CMyJsonObj* GetTechDef_GLTF2();  // new: TECHDEF2, NULL (16)
  CMyJsonObj* GetProgramDef();     // new: PROGRAMDEF, NULL (16)
  const char* GetShaderUTF8(
      EShaderType t);  // owned by the technique, NUL-terminated; NULL when none

 protected:
  explicit CNkTechnique(nkcore::RowState* state);
  ~CNkTechnique() override;
  friend struct nkcore::Access;
  std::string m_shaders[4];
  bool m_shaderRead[4] = {};
  bool m_shaderNull[4] = {};
};

class NKCORE_API CNkTextureTable : public CNkTable {  // rows CNkTexture
  NK_DECLARE_CLASS(CNkTextureTable)
 public:
  CNkTexture* GetTexture(const NkWChar* name, bool ignoreCase);  // +1, NULL (2)

 protected:
  CNkTextureTable(nkcore::TableState* state);
  ~CNkTextureTable() override;
  friend struct nkcore::Access;
};

class NKCORE_API CNkTexture : public CNkRow {
  NK_DECLARE_CLASS(CNkTexture)
 public:
  const NkWChar* GetName() const;                       // NAME
  bool GetImageName(NkWChar* buf, int capacity) const;  // IMAGENAME (not the texture name)
  int GetFormat() const;
  int GetMagFilter() const;
  int GetMinFilter() const;
  int GetWrapS() const;
  int GetWrapT() const;
  CNkBlob* GetImage();              // +1, NULL when NULL
  CNkBlob* GetKtxImage();           // +1, NULL when the column is missing or NULL
  void SetKtxImage(CNkBlob* blob);  // row buffer; the table's UpdateRow writes it

 protected:
  explicit CNkTexture(nkcore::RowState* state);
  ~CNkTexture() override;
  friend struct nkcore::Access;
};
