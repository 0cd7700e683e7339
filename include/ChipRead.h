/* ChipRead: reads EF.COM, DG1 and the face image of DG2 from the chip of an
 * electronic passport, with or without Basic Access Control, through the
 * built-in PC/SC transport or a command transport the caller installs. */
#ifndef TVR_CHIPREAD_H
#define TVR_CHIPREAD_H

#include <wchar.h>

#include "TvrExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types ---- */

/* Sends one command to the chip. On entry *responseLength is the capacity of
 * response; on return it is the number of bytes received (data, then SW1 SW2).
 * Negative: the exchange failed; zero or positive: a response arrived. */
typedef int (*EP_RF_READER_CMD_FUN)(const unsigned char* command, int commandLength,
                                    unsigned char* response, unsigned* responseLength);

/* After every READ BINARY chunk: the bytes of the current file read so far. */
typedef void (*EP_IMAGE_READ_NOTIFY)(int bytesSoFar);

/* The fixed status texts of a read ("Begin reading...", "Wrong MRZ", ...). */
typedef void (*EP_READ_MSG_NOTIFY)(const wchar_t* text);

typedef enum EP_MODE {
    EP_MODE_PLAIN = 0, /* no access control */
    EP_MODE_BAC = 1    /* Basic Access Control with secure messaging */
} EP_MODE;

typedef enum EP_IMAGE_TYPE {
    EP_IMAGE_JPEG = 1,
    EP_IMAGE_JPEG2000 = 2
} EP_IMAGE_TYPE;

typedef enum EP_RESULT {
    EP_OK = 0,
    EP_ERR_INVALID_PARAMETER = 87,
    EP_ERR_NOT_READY = 21,            /* no transport, or no card on the built-in reader */
    EP_ERR_ALREADY_INITIALIZED = 1247,
    EP_ERR_BUFFER_TOO_SMALL = -1,
    EP_ERR_BAC = -2,
    EP_ERR_READ_COM = -3,
    EP_ERR_PARSE_COM = -4,
    EP_ERR_NO_DG1 = -5,
    EP_ERR_READ_DG1 = -6,
    EP_ERR_PARSE_DG1 = -7,
    EP_ERR_NO_DG2 = -8,
    EP_ERR_READ_DG2 = -9,
    EP_ERR_PARSE_DG2 = -10,
    EP_ERR_SELECT_APP = -11
} EP_RESULT;

/* The fields of a passport MRZ: 80 bytes of 8-bit characters, no terminators;
 * name bytes beyond the name are zero. */
typedef struct EP_MRZ_FIELDS {
    char documentCode[1];
    char issuingState[3];
    char surname[16];
    char givenNames[16];
    char documentNumber[10];  /* with its check digit */
    char nationality[3];
    char birthDate[7];        /* YYMMDD and check digit */
    char sex[1];
    char expiryDate[7];       /* YYMMDD and check digit */
    char optionalData[15];    /* with its check digit */
    char compositeCheck[1];
} EP_MRZ_FIELDS;

/* ---- Exports ---- */

/* Splits MRZ text (88 characters, 89 with a separator) or DG1 contents (90
 * bytes or more) into fields. 0; 87 for a null pointer or a length below 44;
 * -1 when no MRZ is found. */
int EP_DecodeMrz(const char* mrz, int length, EP_MRZ_FIELDS* fields) TVR_NOTHROW;

/* Releases the built-in PC/SC transport; always 0. */
int EP_Exit(void) TVR_NOTHROW;

/* Sets up and installs the built-in PC/SC transport: 0, 1247 when already set
 * up, or the PC/SC error code. */
int EP_Init(void) TVR_NOTHROW;

/* Reads the face image. *length: capacity in, image length out; *imageType:
 * an EP_IMAGE_TYPE. mrzLine2: the second MRZ line, at least 44 characters. */
int EP_ReadImage(unsigned mode, const char* mrzLine2, void* buffer, unsigned* length, unsigned* imageType) TVR_NOTHROW;

/* Reads DG1 into buffer. *length: capacity in, bytes copied out. */
int EP_ReadText(unsigned mode, const char* mrzLine2, void* buffer, unsigned* length) TVR_NOTHROW;

int EP_SetImageReadNotify(EP_IMAGE_READ_NOTIFY notify) TVR_NOTHROW;
int EP_SetMode(unsigned mode) TVR_NOTHROW;
int EP_SetRFReaderCmdFun(EP_RF_READER_CMD_FUN transport) TVR_NOTHROW;
int EP_SetReadMsgNotify(EP_READ_MSG_NOTIFY notify) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
