; Protected mode without faults (386): the way in and back, segment bases,
; limits in bytes and pages, expand-down segments, the descriptor caches,
; LAR, LSL, VERR, VERW, ARPL, SGDT, SIDT, SMSW and STR, as Intel's 386
; manual describes them. pmfaults holds the faults.
%include "cputest.inc"
%include "pmode.inc"
        test_begin "pmload"
        mov ds, [cs:scratch_seg]
        mov es, [cs:scratch_seg]
        mov dword [scratch + 100h], 0DEADBEEFh
        mov dword [scratch + 1FFCh], 11223344h

        step "into protected mode"
        call pm_enter
        smsw ax
        and ax, 1
        expect ax, 1
        mov ax, cs
        expect ax, CODE_SEL
        mov ax, ds
        expect ax, DATA_SEL
        str ax
        expect ax, TSS_SEL

        step "data through a selector: the same bytes as in real mode"
        expect32 [scratch + 100h], 0DEADBEEFh
        mov dword [scratch + 104h], 0CAFEF00Dh

        step "a base of its own"
        xor ebx, ebx
        mov bx, [cs:scratch_seg]
        shl ebx, 4                              ; EBX: the data segment's base
        lea edx, [ebx + scratch]                ; EDX: scratch's linear address
        lea ecx, [ebx + scratch + 100h]
        pm_desc FIRST_FREE, ecx, 0FFh, ACC_DATA, 0
        mov ax, FIRST_FREE
        mov fs, ax
        expect32 [fs:0], 0DEADBEEFh
        expect32 [fs:4], 0CAFEF00Dh
        mov byte [fs:8], 77h
        expect8 [scratch + 108h], 77h
        ; The cache holds the old base until the register is loaded again.
        pm_desc FIRST_FREE, ebx, 0FFFFh, ACC_DATA, 0
        expect32 [fs:0], 0DEADBEEFh
        mov ax, FIRST_FREE
        mov fs, ax
        expect32 [fs:scratch + 100h], 0DEADBEEFh

        step "limits: LSL in bytes and in pages, LAR's rights"
        pm_desc FIRST_FREE + 8, edx, 0Fh, ACC_DATA, 0
        pm_desc FIRST_FREE + 10h, edx, 1, ACC_DATA_RO, FL_G
        pm_desc FIRST_FREE + 18h, edx, 0FFFFFh, ACC_CODE_XO | ACC_DPL3, FL_G | FL_D
        mov ax, FIRST_FREE + 8
        lsl cx, ax
        expect_flags ZF, ZF
        expect cx, 0Fh
        mov ax, FIRST_FREE + 10h
        lsl ecx, eax
        expect32 ecx, 1FFFh                     ; 2 pages less one byte
        mov ax, FIRST_FREE + 18h
        lsl ecx, eax
        expect32 ecx, 0FFFFFFFFh
        lar ecx, eax
        and ecx, 00F0FF00h                      ; the rights LAR shows
        expect32 ecx, 00C0F800h                 ; G, D; P, DPL 3, execute-only code
        mov ax, FIRST_FREE + 8
        lar cx, ax
        expect cx, 9200h                        ; never loaded: not yet accessed
        mov ax, 0FFF8h                          ; beyond the GDT's limit
        lsl cx, ax
        expect_flags ZF, 0

        step "VERR and VERW"
        mov ax, FIRST_FREE + 10h                ; read-only data
        verr ax
        expect_flags ZF, ZF
        verw ax
        expect_flags ZF, 0
        mov ax, FIRST_FREE + 18h                ; execute-only code
        verr ax
        expect_flags ZF, 0
        mov ax, CODE_SEL                        ; readable code
        verr ax
        expect_flags ZF, ZF
        verw ax
        expect_flags ZF, 0
        mov ax, DATA_SEL
        verw ax
        expect_flags ZF, ZF

        step "ARPL"
        mov ax, 0010h
        mov bx, 0003h
        arpl ax, bx
        expect ax, 0013h
        expect_flags ZF, ZF
        arpl ax, bx
        expect_flags ZF, 0

        step "a page-granular limit: the last byte of the second page"
        mov ax, FIRST_FREE + 10h
        mov gs, ax
        mov dword [scratch + 1FFCh], 11223344h
        expect32 [gs:1FFCh], 11223344h

        step "expand-down: offsets above the limit"
        pm_desc FIRST_FREE + 20h, edx, 0FFFh, ACC_DATA_DOWN, 0
        mov ax, FIRST_FREE + 20h
        mov fs, ax
        mov word [fs:1000h], 0ABCDh
        expect [scratch + 1000h], 0ABCDh
        mov ax, FIRST_FREE + 20h
        lsl cx, ax
        expect cx, 0FFFh

        step "SGDT, SIDT, SMSW"
        sgdt [scratch + 200h]
        expect [scratch + 200h], GDT_ENTRIES * 8 - 1
        sidt [scratch + 210h]
        expect [scratch + 210h], IDT_ENTRIES * 8 - 1
        mov eax, cr0
        smsw bx
        expect ax, bx

        step "back in real mode: segments as they were"
        call pm_leave
        smsw ax
        and ax, 1
        expect ax, 0
        mov ax, ds
        expect ax, [cs:scratch_seg]
        expect32 [scratch + 104h], 0CAFEF00Dh
        expect8 [scratch + 108h], 77h

        test_end
