// SPDX-License-Identifier: MIT
// byterank._byterank: the C API's coders over Python buffers. Arguments are
// taken as buffers (any C-contiguous bytes-like object, read as its bytes),
// the GIL is released while a large piece is coded, and each stream object
// serialises its callers on a lock of its own.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <pythread.h>

#include <cstring>
#include <iterator>

#include "../../byterank.h"

#ifndef BYTERANK_VERSION
#error "the build defines BYTERANK_VERSION, the project's version"
#endif

namespace {

// Below this many bytes (a few microseconds of coding) a call codes with the
// GIL held: a thread that gave it up may wait a whole switch interval (5 ms)
// to take it back from one running Python code, and the others gain little
// from so short a pause.
constexpr Py_ssize_t kReleaseGilAt = 4096;

struct TransformName {
    const char* name;
    int encode;
    int decode;
};

constexpr TransformName kTransformNames[] = {
    {"mtf", BYTERANK_MTF_ENCODE, BYTERANK_MTF_DECODE},
    {"scaled", BYTERANK_SCALED_ENCODE, BYTERANK_SCALED_DECODE},
};

// The transform's index in kTransformNames, from its name (default "mtf"), or
// -1 with an exception set.
int transformIndex(PyObject* name) {
    if (name == nullptr)
        return 0;
    if (!PyUnicode_Check(name)) {
        PyErr_Format(PyExc_TypeError, "transform must be 'mtf' or 'scaled', not '%.100s'",
                     Py_TYPE(name)->tp_name);
        return -1;
    }
    for (int i = 0; i < static_cast<int>(std::size(kTransformNames)); ++i)
        if (PyUnicode_CompareWithASCIIString(name, kTransformNames[i].name) == 0)
            return i;
    PyErr_Format(PyExc_ValueError, "unknown transform %R: use 'mtf' or 'scaled'", name);
    return -1;
}

// Arguments of a METH_FASTCALL | METH_KEYWORDS function: the first
// `positional` names may come by position, every name by keyword, the first
// `required` must come. Unset values stay null.
bool parseArgs(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
               const char* const* names, int count, int positional, int required,
               PyObject** values) {
    if (nargs > positional) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %d positional argument%s (%zd given)",
                     function, positional, positional == 1 ? "" : "s", nargs);
        return false;
    }
    for (int i = 0; i < count; ++i)
        values[i] = i < nargs ? args[i] : nullptr;
    const Py_ssize_t nkw = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        int i = 0;
        while (i < count && PyUnicode_CompareWithASCIIString(key, names[i]) != 0)
            ++i;
        if (i == count) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument %R", function,
                         key);
            return false;
        }
        if (values[i] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function,
                         names[i]);
            return false;
        }
        values[i] = args[nargs + k];
    }
    for (int i = 0; i < required; ++i)
        if (values[i] == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function,
                         names[i]);
            return false;
        }
    return true;
}

// A Py_buffer released when it goes out of scope.
struct Buffer {
    Py_buffer view{};
    bool held = false;

    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() {
        if (held)
            PyBuffer_Release(&view);
    }

    const unsigned char* in() const { return static_cast<const unsigned char*>(view.buf); }
    unsigned char* out() const { return static_cast<unsigned char*>(view.buf); }
};

// Takes the bytes of obj: a C-contiguous buffer of any item type but Python
// objects, whose bytes read or written as bytes would be references.
bool getBytes(PyObject* obj, Buffer& buffer, const char* function, const char* argument) {
    if (!PyObject_CheckBuffer(obj)) {
        PyErr_Format(PyExc_TypeError,
                     "%s() argument '%s' must be a bytes-like object, not '%.100s'", function,
                     argument, Py_TYPE(obj)->tp_name);
        return false;
    }
    // Some exporters (numpy's datetimes) cannot state their item format: those
    // are taken without it.
    if (PyObject_GetBuffer(obj, &buffer.view, PyBUF_RECORDS_RO) != 0) {
        PyErr_Clear();
        if (PyObject_GetBuffer(obj, &buffer.view, PyBUF_STRIDES) != 0)
            return false;
    }
    buffer.held = true;
    if (!PyBuffer_IsContiguous(&buffer.view, 'C')) {
        PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be a C-contiguous buffer", function,
                     argument);
        return false;
    }
    if (buffer.view.format != nullptr && std::strchr(buffer.view.format, 'O') != nullptr) {
        PyErr_Format(PyExc_TypeError, "%s() argument '%s' holds Python objects, not bytes",
                     function, argument);
        return false;
    }
    return true;
}

// Takes out as the destination of data's coded bytes: writable, of the same
// length, and either data itself or apart from it.
bool getOut(PyObject* obj, Buffer& out, const Buffer& data, const char* function) {
    if (!getBytes(obj, out, function, "out"))
        return false;
    if (out.view.readonly) {
        PyErr_Format(PyExc_ValueError, "%s() argument 'out' is read-only", function);
        return false;
    }
    if (out.view.len != data.view.len) {
        PyErr_Format(PyExc_ValueError,
                     "%s() argument 'out' holds %zd bytes, not the %zd bytes of data", function,
                     out.view.len, data.view.len);
        return false;
    }
    const unsigned char* o = out.out();
    const unsigned char* d = data.in();
    const Py_ssize_t n = data.view.len;
    if (o != d && n > 0 && o < d + n && d < o + n) {
        PyErr_Format(PyExc_ValueError,
                     "%s() argument 'out' overlaps data: pass data itself to code in place",
                     function);
        return false;
    }
    return true;
}

// Codes size bytes, without the GIL where that pays.
void code(byterank_coder* coder, const unsigned char* in, unsigned char* out, Py_ssize_t size) {
    if (size < kReleaseGilAt) {
        byterank_code(coder, in, out, static_cast<size_t>(size));
        return;
    }
    PyThreadState* state = PyEval_SaveThread();
    byterank_code(coder, in, out, static_cast<size_t>(size));
    PyEval_RestoreThread(state);
}

// The destination of a call: out's bytes, or a new bytes object. Returns the
// object to return, or null with an exception set.
PyObject* destination(PyObject* outObject, Buffer& out, const Buffer& data, const char* function,
                      unsigned char** bytes) {
    if (outObject != nullptr && outObject != Py_None) {
        if (!getOut(outObject, out, data, function))
            return nullptr;
        *bytes = out.out();
        Py_INCREF(outObject);
        return outObject;
    }
    PyObject* result = PyBytes_FromStringAndSize(nullptr, data.view.len);
    if (result != nullptr)
        *bytes = reinterpret_cast<unsigned char*>(PyBytes_AS_STRING(result));
    return result;
}

PyObject* codeWhole(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, bool decode) {
    static const char* const names[] = {"data", "transform", "out"};
    const char* function = decode ? "decode" : "encode";
    PyObject* values[3];
    if (!parseArgs(function, args, nargs, kwnames, names, 3, 2, 1, values))
        return nullptr;
    const int t = transformIndex(values[1]);
    if (t < 0)
        return nullptr;
    Buffer data, out;
    if (!getBytes(values[0], data, function, "data"))
        return nullptr;
    unsigned char* bytes = nullptr;
    PyObject* result = destination(values[2], out, data, function, &bytes);
    if (result == nullptr)
        return nullptr;
    byterank_coder coder;
    byterank_init(&coder, decode ? kTransformNames[t].decode : kTransformNames[t].encode);
    code(&coder, data.in(), bytes, data.view.len);
    return result;
}

PyObject* encodeFunction(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return codeWhole(args, nargs, kwnames, false);
}

PyObject* decodeFunction(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return codeWhole(args, nargs, kwnames, true);
}

PyObject* levelFunction(PyObject*, PyObject*) {
    return PyUnicode_FromString(byterank_level());
}

PyObject* limitLevelFunction(PyObject*, PyObject* name) {
    if (!PyUnicode_Check(name)) {
        PyErr_Format(PyExc_TypeError, "limit_level() argument must be str, not '%.100s'",
                     Py_TYPE(name)->tp_name);
        return nullptr;
    }
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(name, &size);
    if (text == nullptr)
        return nullptr;
    if (std::strlen(text) != static_cast<size_t>(size) || byterank_limit_level(text) != 0) {
        PyErr_Format(PyExc_ValueError, "this CPU architecture has no kernel level %R", name);
        return nullptr;
    }
    Py_INCREF(Py_None);
    return Py_None;
}

// ---- Encoder and Decoder ---------------------------------------------------

struct CoderObject {
    PyObject_HEAD PyThread_type_lock lock;
    int transform; // index in kTransformNames
    bool decode;
    byterank_coder coder;
};

// Takes the coder's lock, letting other threads run while it waits for it.
void acquire(CoderObject* self) {
    if (PyThread_acquire_lock(self->lock, NOWAIT_LOCK) == 0) {
        PyThreadState* state = PyEval_SaveThread();
        PyThread_acquire_lock(self->lock, WAIT_LOCK);
        PyEval_RestoreThread(state);
    }
}

CoderObject* allocateCoder(PyTypeObject* type) {
    auto* self = reinterpret_cast<CoderObject*>(type->tp_alloc(type, 0));
    if (self == nullptr)
        return nullptr;
    self->lock = PyThread_allocate_lock();
    if (self->lock == nullptr) {
        Py_DECREF(self);
        PyErr_SetString(PyExc_MemoryError, "cannot allocate a lock");
        return nullptr;
    }
    return self;
}

PyObject* newCoder(PyTypeObject* type, PyObject* args, PyObject* kwargs, bool decode) {
    static const char* keywords[] = {"transform", nullptr};
    PyObject* name = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, decode ? "|O:Decoder" : "|O:Encoder",
                                     const_cast<char**>(keywords), &name))
        return nullptr;
    const int t = transformIndex(name);
    if (t < 0)
        return nullptr;
    CoderObject* self = allocateCoder(type);
    if (self == nullptr)
        return nullptr;
    self->transform = t;
    self->decode = decode;
    byterank_init(&self->coder, decode ? kTransformNames[t].decode : kTransformNames[t].encode);
    return reinterpret_cast<PyObject*>(self);
}

PyObject* newEncoder(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return newCoder(type, args, kwargs, false);
}

PyObject* newDecoder(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return newCoder(type, args, kwargs, true);
}

void deallocCoder(PyObject* object) {
    auto* self = reinterpret_cast<CoderObject*>(object);
    PyTypeObject* type = Py_TYPE(object);
    if (self->lock != nullptr)
        PyThread_free_lock(self->lock);
    type->tp_free(object);
    Py_DECREF(type);
}

PyObject* coderCode(PyObject* object, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const char* const names[] = {"data", "out"};
    auto* self = reinterpret_cast<CoderObject*>(object);
    PyObject* values[2];
    if (!parseArgs("code", args, nargs, kwnames, names, 2, 1, 1, values))
        return nullptr;
    Buffer data, out;
    if (!getBytes(values[0], data, "code", "data"))
        return nullptr;
    unsigned char* bytes = nullptr;
    PyObject* result = destination(values[1], out, data, "code", &bytes);
    if (result == nullptr)
        return nullptr;
    acquire(self);
    code(&self->coder, data.in(), bytes, data.view.len);
    PyThread_release_lock(self->lock);
    return result;
}

PyObject* coderCopy(PyObject* object, PyObject*) {
    auto* self = reinterpret_cast<CoderObject*>(object);
    // Allocated before the lock is taken: an allocation may run a collection,
    // and a finaliser that codes with this coder would wait for ever.
    CoderObject* copy = allocateCoder(Py_TYPE(object));
    if (copy == nullptr)
        return nullptr;
    acquire(self);
    copy->transform = self->transform;
    copy->decode = self->decode;
    copy->coder = self->coder;
    PyThread_release_lock(self->lock);
    return reinterpret_cast<PyObject*>(copy);
}

PyObject* coderDeepCopy(PyObject* object, PyObject*) {
    return coderCopy(object, nullptr);
}

PyObject* coderTransform(PyObject* object, void*) {
    return PyUnicode_FromString(
        kTransformNames[reinterpret_cast<CoderObject*>(object)->transform].name);
}

PyObject* coderRepr(PyObject* object) {
    auto* self = reinterpret_cast<CoderObject*>(object);
    return PyUnicode_FromFormat("<byterank.%s transform='%s'>",
                                self->decode ? "Decoder" : "Encoder",
                                kTransformNames[self->transform].name);
}

template <class F> PyCFunction asMethod(F* function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

PyDoc_STRVAR(codeDoc,
             "code($self, data, *, out=None)\n--\n\n"
             "Codes data as the continuation of everything this coder has coded, whatever\n"
             "the sizes of the pieces. data is any C-contiguous bytes-like object, read as\n"
             "its bytes. Returns the coded bytes, as bytes of the same length, or codes them\n"
             "into out and returns out: a writable C-contiguous buffer of exactly as many\n"
             "bytes, which may be data itself (in place) but may not overlap it otherwise.\n"
             "Raises TypeError for an object that is no such buffer and ValueError for an\n"
             "out of another length, a read-only one or one that overlaps data.");
PyDoc_STRVAR(copyDoc, "copy($self, /)\n--\n\n"
                      "Returns a copy of this coder: a fork of its stream, continued apart.");

PyDoc_STRVAR(deepCopyDoc,
             "__deepcopy__($self, memo, /)\n--\n\nReturns a copy of this coder, as copy() does.");

PyMethodDef coderMethods[] = {
    {"code", asMethod(coderCode), METH_FASTCALL | METH_KEYWORDS, codeDoc},
    {"copy", coderCopy, METH_NOARGS, copyDoc},
    {"__copy__", coderCopy, METH_NOARGS, copyDoc},
    {"__deepcopy__", coderDeepCopy, METH_O, deepCopyDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef coderGetSet[] = {
    {"transform", coderTransform, nullptr, "The transform's name: 'mtf' or 'scaled'.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#define BYTERANK_CODER_DOC(Kind, kind)                                                             \
    Kind "(transform=\"mtf\")\n--\n\n"                                                             \
         "A stream " kind " in pieces, as zlib.compressobj compresses one: each\n"                 \
         "code() call continues it, copy() forks it. transform is 'mtf'\n"                         \
         "(move-to-front) or 'scaled' (distance-scaled move-ahead).\n\n"                           \
         "Calls from several threads are serialised on a lock of the coder's own, so\n"            \
         "its state is never corrupted; the pieces are then coded in the order in\n"               \
         "which the calls take the lock."

PyDoc_STRVAR(encoderDoc, BYTERANK_CODER_DOC("Encoder", "encoded"));
PyDoc_STRVAR(decoderDoc, BYTERANK_CODER_DOC("Decoder", "decoded"));

PyType_Slot encoderSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(newEncoder)},
    {Py_tp_dealloc, reinterpret_cast<void*>(deallocCoder)},
    {Py_tp_repr, reinterpret_cast<void*>(coderRepr)},
    {Py_tp_methods, coderMethods},
    {Py_tp_getset, coderGetSet},
    {Py_tp_doc, const_cast<char*>(encoderDoc)},
    {0, nullptr},
};

PyType_Slot decoderSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(newDecoder)},
    {Py_tp_dealloc, reinterpret_cast<void*>(deallocCoder)},
    {Py_tp_repr, reinterpret_cast<void*>(coderRepr)},
    {Py_tp_methods, coderMethods},
    {Py_tp_getset, coderGetSet},
    {Py_tp_doc, const_cast<char*>(decoderDoc)},
    {0, nullptr},
};

PyType_Spec encoderSpec = {"byterank.Encoder", sizeof(CoderObject), 0, Py_TPFLAGS_DEFAULT,
                           encoderSlots};
PyType_Spec decoderSpec = {"byterank.Decoder", sizeof(CoderObject), 0, Py_TPFLAGS_DEFAULT,
                           decoderSlots};

// ---- The module --------------------------------------------------------------

#define BYTERANK_WHOLE_DOC(name, verb)                                                             \
    name "($module, data, transform=\"mtf\", *, out=None)\n--\n\n" verb                            \
         " data as one whole stream. transform is 'mtf' (move-to-front) or\n"                      \
         "'scaled' (distance-scaled move-ahead). data is any C-contiguous bytes-like\n"            \
         "object (bytes, bytearray, memoryview, array.array, mmap, a numpy array of any\n"         \
         "dtype), read as its bytes. Returns bytes of the same length, or codes into out\n"        \
         "and returns out: a writable C-contiguous buffer of exactly as many bytes, which\n"       \
         "may be data itself (in place) but may not overlap it otherwise.\n"                       \
         "Raises TypeError for an object that is no such buffer, ValueError for an unknown\n"      \
         "transform or an out of another length, a read-only one or one that overlaps data."

PyDoc_STRVAR(encodeDoc, BYTERANK_WHOLE_DOC("encode", "Encodes"));
PyDoc_STRVAR(decodeDoc, BYTERANK_WHOLE_DOC("decode", "Decodes"));
PyDoc_STRVAR(levelDoc, "level($module, /)\n--\n\n"
                       "Returns the name of the kernel level in use: 'portable', or one of this\n"
                       "CPU's levels ('sse4', 'avx2', 'avx512' on x86-64, 'neon' on AArch64).");
PyDoc_STRVAR(limitLevelDoc,
             "limit_level($module, name, /)\n--\n\n"
             "Caps the kernel level, by name, for the whole process, replacing any earlier\n"
             "cap: every coder, in every thread, takes it at its next call. A cap above what\n"
             "the CPU runs leaves the CPU's best level. Raises ValueError for a name this\n"
             "CPU architecture has no level of.");

PyMethodDef moduleMethods[] = {
    {"encode", asMethod(encodeFunction), METH_FASTCALL | METH_KEYWORDS, encodeDoc},
    {"decode", asMethod(decodeFunction), METH_FASTCALL | METH_KEYWORDS, decodeDoc},
    {"level", levelFunction, METH_NOARGS, levelDoc},
    {"limit_level", limitLevelFunction, METH_O, limitLevelDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef moduleDef = {
    PyModuleDef_HEAD_INIT,
    "byterank._byterank",
    "The byte-rank transforms over Python buffers; use them through the byterank package.",
    -1,
    moduleMethods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

bool addType(PyObject* module, const char* name, PyType_Spec* typeSpec) {
    PyObject* type = PyType_FromSpec(typeSpec);
    if (type == nullptr)
        return false;
    if (PyModule_AddObject(module, name, type) != 0) {
        Py_DECREF(type);
        return false;
    }
    return true;
}

} // namespace

// The name Python looks for: PyInit_ and the module's, _byterank.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__byterank(void) {
    PyObject* module = PyModule_Create(&moduleDef);
    if (module == nullptr)
        return nullptr;
    if (!addType(module, "Encoder", &encoderSpec) || !addType(module, "Decoder", &decoderSpec) ||
        PyModule_AddStringConstant(module, "__version__", BYTERANK_VERSION) != 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
