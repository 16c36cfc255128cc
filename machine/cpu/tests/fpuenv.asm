; The coprocessor's environment and state in memory (387 beside a 386):
; FNSTENV/FLDENV (14 or 28 bytes) and FNSAVE/FRSTOR (94 or 108) in the
; real-mode and protected-mode layouts of Intel's manuals, at both operand
; sizes (by 66h, and by a 32-bit code segment's default): control, status
; and tag words, the last instruction's address (real mode: linear, 20 bits
; in the 16-bit layout; protected mode: offset and selector, with the opcode
; beside the selector in the 32-bit layout) and its operand's; then operands
; beyond their segment, on an absent page or misaligned at ring 3 with AM
; and AC (#AC, 486 and later), which fault before anything is stored or the
; coprocessor changes.
%include "cputest.inc"
%include "pmode.inc"

SAVE    equ scratch                     ; FNSAVE/FNSTENV images
MADE    equ scratch + 100h              ; an environment made by hand
TWO     equ scratch + 200h              ; 2.0, the FADD's operand
KEEP    equ scratch + 210h              ; what a fault should leave
FOP     equ 006h                        ; FADD m32 by [ESI]: D8h 06h
AC      equ 40000h                      ; EFLAGS: alignment check
AM      equ 40000h                      ; CR0: alignment mask

; real_fault vector, instruction...: in real mode (no error code).
%macro real_fault 2+
        arm %%resume
%%at:   %2
        fail "no fault"
%%resume:
        expect_fault %1, %%at
%endmacro

        test_begin "fpuenv"
        mov ds, [cs:scratch_seg]
        mov es, [cs:scratch_seg]
        mov dword [TWO], 40000000h
        catch_fault 13

        step "real mode: the 16-bit environment"
        mov esi, TWO
        call fp_setup
        fnstenv [SAVE]
        call linear_fip                 ; ECX: the FADD's linear address
        call linear_fdp                 ; EDX: its operand's
        expect [SAVE + 0], 037Fh
        expect [SAVE + 2], 2800h        ; TOP 5
        expect [SAVE + 4], 03FFh        ; ST(0)-ST(2) valid, the others empty
        expect [SAVE + 6], cx
        mov edi, ecx
        shr edi, 4
        and di, 0F000h
        or di, FOP
        expect [SAVE + 8], di           ; address bits 19-16, opcode
        expect [SAVE + 10], dx
        mov edi, edx
        shr edi, 4
        and di, 0F000h
        expect [SAVE + 12], di

        step "real mode: the 32-bit environment"
        o32 fnstenv [SAVE]
        expect [SAVE + 0], 037Fh
        expect [SAVE + 4], 2800h
        expect [SAVE + 8], 03FFh
        expect [SAVE + 12], cx
        mov edi, ecx
        shr edi, 16
        shl edi, 12
        or edi, FOP
        expect32 [SAVE + 16], edi       ; address bits 31-16 at 27-12, opcode
        expect [SAVE + 20], dx
        mov edi, edx
        shr edi, 16
        shl edi, 12
        expect32 [SAVE + 24], edi

        step "real mode: FNSAVE and FRSTOR, 16-bit"
        fnsave [SAVE]
        call registers_saved_at_14
        call fpu_initialised
        mov word [SAVE + 0], 0C7Fh      ; round up
        mov word [SAVE + 4], 0C3FFh     ; physical register 7 (ST(2)) empty
        frstor [SAVE]
        call fpu_restored
        fnstcw [KEEP]
        expect [KEEP], 0C7Fh
        expect [KEEP + 20], 0C3FFh
        expect [KEEP + 22], cx          ; the pointers came back
        expect [KEEP + 26], dx

        step "real mode: tags follow the contents, FLDENV round trip"
        fninit
        fldz
        fld1
        fnsave [SAVE]                   ; ST(0) 1.0, ST(1) 0
        mov word [SAVE + 4], 0          ; all eight tagged valid
        mov dword [SAVE + 34], 0        ; ST(2) infinity, ST(3)-ST(7) zeros
        mov dword [SAVE + 38], 80000000h
        mov word [SAVE + 42], 7FFFh
        mov di, SAVE + 44
        mov cx, 50
        xor al, al
        rep stosb
        frstor [SAVE]
        fnstenv [SAVE]
        expect [SAVE + 4], 4556h        ; by physical register 7-0: zero valid zero.. special
        mov di, MADE
        mov word [di + 0], 0B7Fh
        mov word [di + 2], 5100h        ; C3, C0, TOP 2
        mov word [di + 4], 0FFFFh
        mov word [di + 6], 2345h        ; FIP 12345h
        mov word [di + 8], 17FFh        ; FOP 7FFh
        mov word [di + 10], 0BCDEh      ; FDP ABCDEh
        mov word [di + 12], 0A000h
        fldenv [MADE]
        fnstenv [SAVE]
        mov si, MADE
        mov di, SAVE
        mov cx, 7
.same:  expect [di], [si]
        add si, 2
        add di, 2
        loop .same

        step "real mode: FNSAVE and FRSTOR, 32-bit"
        mov esi, TWO
        call fp_setup
        call linear_fip
        o32 fnsave [SAVE]
        expect32 [SAVE + 28], 0         ; ST(0): 2.0
        expect32 [SAVE + 32], 80000000h
        expect [SAVE + 36], 4000h
        expect [SAVE + 56], 3FFFh       ; ST(2): 1.0
        call fpu_initialised
        o32 frstor [SAVE]
        call fpu_restored
        expect [KEEP + 22], cx

        step "real mode: operands past the segment's end fault first"
        mov ax, [cs:scratch_seg]
        add ax, 1000h                   ; 64 KiB above: free memory
        mov es, ax
        mov dword [es:0FFB0h], 5A5A5A5Ah
        mov dword [es:0FFF8h], 5A5A5A5Ah
        mov esi, TWO
        call fp_setup
        mov eax, 10000h
        real_fault 13, fld qword [es:eax]
        real_fault 13, fnsave [es:0FFB0h]
        real_fault 13, o32 fnstenv [es:0FFF0h]
        real_fault 13, fbstp [es:0FFF8h]
        expect32 [es:0FFB0h], 5A5A5A5Ah
        expect32 [es:0FFF8h], 5A5A5A5Ah
        call fpu_restored               ; nothing saved, popped or initialised
        mov es, [cs:scratch_seg]

        step "protected mode: the 16-bit environment"
        call pm_enter
        mov esi, TWO
        call fp_setup
        fnstenv [SAVE]
        expect [SAVE + 0], 037Fh
        expect [SAVE + 2], 2800h
        expect [SAVE + 4], 03FFh
        expect [SAVE + 6], fp_setup.fp  ; offset and selector
        expect [SAVE + 8], CODE_SEL
        expect [SAVE + 10], TWO
        expect [SAVE + 12], DATA_SEL

        step "protected mode: the 32-bit environment, a 32-bit offset"
        ; A segment 64 KiB below the data, so that 2.0 lies past offset FFFFh.
        call _pm_base_scratch
        sub ebx, 10000h
        pm_desc FIRST_FREE, ebx, 1FFFFh, ACC_DATA, 0
        mov ax, FIRST_FREE
        mov ds, ax
        mov esi, TWO + 10000h
        call fp_setup
        mov ax, DATA_SEL
        mov ds, ax
        o32 fnstenv [SAVE]
        expect [SAVE + 0], 037Fh
        expect [SAVE + 4], 2800h
        expect [SAVE + 8], 03FFh
        expect32 [SAVE + 12], fp_setup.fp
        expect32 [SAVE + 16], FOP << 16 | CODE_SEL
        expect32 [SAVE + 20], TWO + 10000h
        expect [SAVE + 24], FIRST_FREE

        step "protected mode: FNSAVE and FRSTOR, 16- and 32-bit"
        mov esi, TWO
        call fp_setup
        fnsave [SAVE]
        call registers_saved_at_14
        expect [SAVE + 6], fp_setup.fp
        call fpu_initialised
        frstor [SAVE]
        call fpu_restored
        expect [KEEP + 22], fp_setup.fp
        expect [KEEP + 28], DATA_SEL
        call fp_setup
        o32 fnsave [SAVE]
        expect [SAVE + 36], 4000h
        expect32 [SAVE + 12], fp_setup.fp
        call fpu_initialised
        o32 frstor [SAVE]
        call fpu_restored
        expect [KEEP + 22], fp_setup.fp

        step "32-bit code: the 32-bit layouts by default, 16-bit with 66h"
        call _pm_base_scratch
        lea edi, [ebx + SAVE]           ; EDI, ESI: SAVE and TWO, flat
        lea esi, [ebx + TWO]
        pm_to32
        fninit
        fld1
        fldpi
        fldz
fadd32: fadd dword [esi]
        fnstenv [edi]
        movzx ecx, word [edi + 0]
        expect_d ecx, 037Fh
        movzx ecx, word [edi + 4]
        expect_d ecx, 2800h
        movzx ecx, word [edi + 8]
        expect_d ecx, 03FFh
        expect_d dword [edi + 12], fadd32       ; EIP in the 32-bit code segment
        expect_d dword [edi + 16], FOP << 16 | CODE32_SEL
        expect_d dword [edi + 20], esi
        movzx ecx, word [edi + 24]
        expect_d ecx, FLAT_SEL
        o16 fnstenv [edi]
        movzx ecx, word [edi + 6]
        expect_d ecx, fadd32
        movzx ecx, word [edi + 8]
        expect_d ecx, CODE32_SEL
        movzx ecx, word [edi + 10]
        mov edx, esi
        and edx, 0FFFFh
        expect_d ecx, edx
        fnsave [edi]                    ; 108 bytes
        movzx ecx, word [edi + 36]
        expect_d ecx, 4000h             ; ST(0): 2.0
        expect_d dword [edi + 12], fadd32
        fnstsw [edi + 200]
        movzx ecx, word [edi + 200]
        expect_d ecx, 0                 ; initialised
        frstor [edi]
        fnstsw [edi + 200]
        movzx ecx, word [edi + 200]
        expect_d ecx, 2800h
        fistp dword [edi + 200]
        expect_d dword [edi + 200], 2
        pm_to16

        step "protected mode: #AC at ring 3 (486 and later), not for decimals"
        mov eax, cr0
        or eax, AM
        mov cr0, eax
        call pm_ring3
        mov ax, DATA3_SEL
        mov ds, ax
        pushfd
        mov bp, sp
        or dword [bp], AC
        popfd
        pushfd
        pop eax
        mov esi, TWO
        call fp_setup
        test eax, AC
        jz .no_ac                       ; the 386 cannot set AC
        fault_at 17, 0, fld dword [TWO + 2]
        fault_at 17, 0, fstp qword [TWO + 4]
        fault_at 17, 0, fstp tword [TWO + 4]
        fault_at 17, 0, o32 fnstenv [TWO + 2]
        fault_at 17, 0, frstor [TWO + 1]
        fnstsw [TWO + 16]
        expect [TWO + 16], 2800h        ; nothing popped, restored or stored
        jmp .ac_done
.no_ac: no_fault fld dword [TWO + 2]
        fstp st0
.ac_done:
        no_fault fnstenv [TWO + 2]      ; words: aligned
        no_fault fbstp [TWO + 3]
        expect8 [TWO + 3], 2
        pushfd
        mov bp, sp
        and dword [bp], ~AC
        popfd
        call pm_ring0
        mov ax, DATA_SEL
        mov ds, ax
        mov eax, cr0
        and eax, ~AM
        mov cr0, eax
        mov dword [TWO], 40000000h

        step "protected mode: a segment too short for the image"
        call _pm_base_scratch
        add ebx, KEEP
        pm_desc FIRST_FREE + 8, ebx, 3Fh, ACC_DATA, 0
        mov ax, FIRST_FREE + 8
        mov gs, ax
        mov dword [KEEP], 5A5A5A5Ah
        mov esi, TWO
        call fp_setup
        fault_at 13, 0, o32 fnsave [gs:0]
        fault_at 13, 0, fnstenv [gs:34h]
        fault_at 13, 0, frstor [gs:0]
        fault_at 13, 0, o32 fldenv [gs:30h]
        fault_at 13, 0, fstp tword [gs:38h]
        expect32 [KEEP], 5A5A5A5Ah
        call fpu_restored

        step "protected mode: an image across into an absent page"
        ; 4 MiB + 4 KiB: the free page 64 KiB above the data; 4 MiB + 8 KiB absent.
        mov ax, FLAT_SEL
        mov fs, ax
        call _pm_base_scratch
        add ebx, 10000h + 0FFFh
        and ebx, ~0FFFh
        mov edi, ebx                    ; EDI: that page
        mov dword [fs:edi + 0FC0h], 5A5A5A5Ah
        call pg_setup                   ; EBX: the directory
        lea eax, [edi + PG_P + PG_RW]
        mov [fs:ebx + 2004h], eax
        call pg_on
        mov esi, TWO
        call fp_setup
        mov edx, 401FC0h                ; 64 bytes before the absent page
        fault_at 14, 2, o32 fnsave [fs:edx]
        mov eax, cr2
        expect32 eax, 402000h
        fault_at 14, 2, fnsave [fs:edx]
        fault_at 14, 0, frstor [fs:edx]         ; a read across
        expect32 [fs:edx], 5A5A5A5Ah
        call fpu_restored
        sub edx, 40h
        no_fault fnsave [fs:edx]        ; 94 bytes: the page holds them
        expect [fs:edx + 22], 4000h
        call pg_off
        call pm_leave
        test_end

; FNINIT; ST(2) 1.0, ST(1) pi, ST(0) 0 + 2.0 (from DS:ESI).
fp_setup:
        fninit
        fld1
        fldpi
        fldz
.fp:    fadd dword [esi]
        ret

; ECX: CS:fp_setup.fp as a linear address; EDX: DS:TWO.
linear_fip:
        xor ecx, ecx
        mov cx, cs
        shl ecx, 4
        add ecx, fp_setup.fp
        ret
linear_fdp:
        xor edx, edx
        mov dx, ds
        shl edx, 4
        add edx, TWO
        ret

; EBX: the linear base of the test's data (as DATA_SEL's).
_pm_base_scratch:
        xor ebx, ebx
        mov bx, [cs:scratch_seg]
        shl ebx, 4
        ret

; The registers of a 16-bit FNSAVE at SAVE: 2.0, pi, 1.0.
registers_saved_at_14:
        expect32 [SAVE + 14], 0
        expect32 [SAVE + 18], 80000000h
        expect [SAVE + 22], 4000h
        expect32 [SAVE + 24], 2168C235h
        expect32 [SAVE + 28], 0C90FDAA2h
        expect [SAVE + 32], 4000h
        expect32 [SAVE + 38], 80000000h
        expect [SAVE + 42], 3FFFh
        ret

; After FNSAVE: as FNINIT leaves it.
fpu_initialised:
        fnstsw [KEEP + 8]
        expect [KEEP + 8], 0
        fnstcw [KEEP + 8]
        expect [KEEP + 8], 037Fh
        fnstenv [KEEP + 16]
        expect [KEEP + 20], 0FFFFh
        ret

; As fp_setup left it: TOP 5, ST(0) 2.0 (read as an integer); its 16-bit
; environment before that read at KEEP + 16.
fpu_restored:
        fnstsw [KEEP + 8]
        expect [KEEP + 8], 2800h
        fnstenv [KEEP + 16]
        fist word [KEEP + 8]
        expect [KEEP + 8], 2
        ret
