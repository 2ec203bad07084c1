// The signature of a package: a trailer after both archives, read by nothing that only
// follows the header. It holds a 64-byte signed block (the security version and copies of
// the sections' offsets and sizes), a detached CMS SignedData (DER) over every byte from the
// start of the file to the end of that block, and a 24-byte footer that finds the two.
//
//   [header][archives ...][signed block, 64][CMS DER, L bytes][footer, 24]
//   signed range: [0, end of the signed block)
//
// The check runs on the updater and in fwdpack verify through the same code: the bytes the
// caller holds in memory (and then uses) are hashed from memory; only the bytes nobody uses
// (the gaps between the pieces) are read from the file.
#pragma once

#include "package_header.h"
#include "platform/types.h"

constexpr DWORD kSignedBlockSize = 64;
constexpr DWORD kSignatureFooterSize = 24;
constexpr char kSignedBlockMagic[] = "KXFWSIGN";
constexpr char kSignatureFooterMagic[] = "KXFWSEND";
constexpr DWORD kSignatureMagicLength = 8;
// A CMS SignedData with its certificates is a few kilobytes; anything above this is not one.
constexpr ULONGLONG kMaxSignatureLength = 1u << 20;

// Signed block fields (offsets inside the block).
constexpr DWORD kSignedVersionAt = 8;
constexpr DWORD kSignedOsOffsetAt = 16;
constexpr DWORD kSignedOsSizeAt = 24;
constexpr DWORD kSignedAppOffsetAt = 32;
constexpr DWORD kSignedAppSizeAt = 40;
constexpr DWORD kSignedEndAt = 48;
// Footer fields.
constexpr DWORD kFooterBlockAt = 8;
constexpr DWORD kFooterLengthAt = 16;

// Reads `count` bytes at `offset` of the package file; 1 when all were read.
struct PackageSource {
  void* context;
  int (*read)(void* context, ULONGLONG offset, BYTE* buffer, DWORD count);
  ULONGLONG length;
};

// Where the signature lies, from the footer and the signed block.
struct PackageSignature {
  ULONGLONG blockOffset = 0;  // the signed block; the signed range ends 64 bytes later
  ULONGLONG cmsOffset = 0;
  ULONGLONG cmsLength = 0;
  ULONGLONG securityVersion = 0;
  BYTE block[kSignedBlockSize] = {};  // the signed block as read: hashed from here
};

// Bytes the caller holds in memory for [offset, offset + size): hashed from `bytes`, except
// that `firstTwo`, when given, stands for the first two (an archive buffer whose first two
// bytes the updater has overwritten with "PK").
struct SignedPiece {
  ULONGLONG offset;
  ULONGLONG size;
  const BYTE* bytes;
  const BYTE* firstTwo;
};

constexpr DWORD kSignerChars = 256;
// Pieces a caller passes: the header and the two archive buffers.
constexpr int kMaxSignedPieces = 3;

// Looks for the footer at the end of the file. *present = 0 when there is none (an
// unsigned package: returns 1). With a footer, 1 when the trailer is whole and agrees with
// the header, else 0 with the reason.
int ReadSignatureTrailer(const PackageSource& source, const PackageHeader& header, PackageSignature* signature,
                         int* present, WCHAR* reason);

// The device's trusted certificates and revocation lists (PEM: one or more CA certificates,
// optional CRLs). Null with the reason when the text holds no certificate, does not parse or
// is DER.
struct PackageKeyring;
PackageKeyring* LoadKeyring(const BYTE* pem, DWORD size, WCHAR* reason);
void FreeKeyring(PackageKeyring* keyring);
// 1 when the keyring text also held a private key: it is ignored (a device whose keyring has
// one keeps updating, and a corrected keyring can still come with an update); fwdpack warns.
int KeyringHoldsPrivateKey(const PackageKeyring* keyring);

// 1 when the CMS signature verifies against the keyring over the signed range, hashing the
// pieces from memory (each byte once; where pieces overlap they must agree) and the gaps
// between them from the source. The signer's certificate may be in the signature or in the
// keyring; its key must be one SigningKeySupported takes, its key usage allow signing and
// its extended key usage code signing. `signer` receives the signer's subject.
int VerifyPackageSignature(const PackageKeyring* keyring, const PackageSource& source,
                           const PackageSignature& signature, const SignedPiece* pieces, int count,
                           WCHAR* signer, WCHAR* reason);

// The subject of the signer's certificate as the signature names it, unchecked (for the log
// of a device without a keyring). 0 when the signature does not parse.
int SignatureSigner(const PackageSource& source, const PackageSignature& signature, WCHAR* signer, WCHAR* reason);

// A signed package is taken only with a security version at least the device's record.
int CheckSecurityVersion(const PackageSignature& signature, ULONGLONG recorded, WCHAR* reason);

// The pieces of a package held whole in memory (`file`, `length` bytes): the header copy the
// caller uses and each present section that lies in the file. Returns their count.
int FilePieces(const PackageHeader& header, const BYTE* file, ULONGLONG length, SignedPiece pieces[kMaxSignedPieces]);

struct KeyringCloser {
  void operator()(PackageKeyring* keyring) const { FreeKeyring(keyring); }
};

// Little-endian 64-bit fields of the trailer (and of other flash or file records).
ULONGLONG ReadLe64(const BYTE* p);
void WriteLe64(BYTE* p, ULONGLONG v);

// The trailer's two fixed parts as a signer writes them.
void EncodeSignedBlock(const PackageHeader& header, ULONGLONG blockOffset, ULONGLONG securityVersion,
                       BYTE block[kSignedBlockSize]);
void EncodeSignatureFooter(ULONGLONG blockOffset, ULONGLONG cmsLength, BYTE footer[kSignatureFooterSize]);

// The updater's verdict on a package's signature.
struct SignatureVerdict {
  int isSigned = 0;
  int checked = 0;  // verified against a keyring
  PackageSignature signature;
  WCHAR signer[kSignerChars] = {};
};

// Without a keyring a package is taken as it is (a signed one's signer named, unchecked;
// its trailer is not judged). With a keyring, 1 only when the package is signed, its
// trailer is whole, its signature verifies over the pieces and its security version is at
// least `recorded`; else 0 with the reason ("signature: ...").
int JudgePackageSignature(const PackageKeyring* keyring, ULONGLONG recorded, const PackageSource& source,
                          const PackageHeader& header, const SignedPiece* pieces, int count,
                          SignatureVerdict* verdict, WCHAR* reason);

