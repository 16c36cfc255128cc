; The 486's additions in real mode, as Intel's manuals describe them:
; EFLAGS.AC settable, BSWAP, XADD, CMPXCHG (both outcomes, flags as CMP),
; INVD, WBINVD and INVLPG at ring 0.
%include "cputest.inc"
        cpu 686
        test_begin "i486"
        mov ds, [cs:scratch_seg]
        catch_fault 6

        step "EFLAGS.AC (bit 18) can be set and cleared"
        pushfd
        pop eax
        or eax, 40000h
        push eax
        popfd
        pushfd
        pop eax
        and eax, 40000h
        expect32 eax, 40000h
        pushfd
        and dword [esp], ~40000h
        popfd
        pushfd
        pop eax
        and eax, 40000h
        expect32 eax, 0

        step "BSWAP"
        mov esi, 11223344h
        bswap esi
        expect32 esi, 44332211h
        mov eax, 0A1B2C3D4h
        bswap eax
        expect32 eax, 0D4C3B2A1h

        step "XADD: the sum to the operand, its old value to the register"
        mov eax, 0FFFFFFFFh
        mov ecx, 1
        xadd eax, ecx
        expect32 eax, 0
        expect32 ecx, 0FFFFFFFFh
        expect_flags CF|ZF|SF|OF, CF|ZF
        mov dword [scratch], 7FFFFFFFh
        mov edx, 1
        xadd [scratch], edx
        expect32 dword [scratch], 80000000h
        expect32 edx, 7FFFFFFFh
        expect_flags CF|ZF|SF|OF, SF|OF
        mov ecx, 3
        xadd ecx, ecx                           ; one register: the sum
        expect32 ecx, 6
        mov byte [scratch], 0F0h
        mov dl, 20h
        xadd [scratch], dl
        expect8 byte [scratch], 10h
        expect8 dl, 0F0h
        expect_flags CF|ZF, CF
        mov si, 8000h
        mov di, 8000h
        xadd si, di
        expect si, 0
        expect di, 8000h
        expect_flags CF|ZF|OF, CF|ZF|OF

        step "CMPXCHG: equal stores the register, else loads the accumulator"
        mov dword [scratch], 10
        mov eax, 10
        mov ecx, 99
        cmpxchg [scratch], ecx
        expect_flags ZF|CF, ZF
        expect32 dword [scratch], 99
        expect32 eax, 10
        mov eax, 1
        cmpxchg [scratch], ecx
        expect_flags ZF|CF|SF, CF|SF
        expect32 eax, 99
        expect32 dword [scratch], 99
        mov al, 5
        mov bl, 5
        mov dl, 7
        cmpxchg bl, dl
        expect8 bl, 7
        expect_flags ZF, ZF
        mov ax, 1234h
        mov si, 2000h
        mov di, 7777h
        cmpxchg si, di
        expect ax, 2000h
        expect si, 2000h
        expect_flags ZF|CF, CF

        step "INVD, WBINVD, INVLPG run in real mode"
        arm .ud
        invd
        wbinvd
        invlpg [scratch]
        pass
        jmp .cache_ok
.ud:    fail "#UD"
.cache_ok:
        test_end
